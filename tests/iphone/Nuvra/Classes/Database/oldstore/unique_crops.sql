-- One crop row per book, enforced.
CREATE UNIQUE INDEX FileCropInfoOnePerBook ON FileCropInfo (FileID);
