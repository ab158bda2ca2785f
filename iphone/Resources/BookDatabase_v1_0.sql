-- The book database's template: start-up runs this script into a new
-- "BookDatabase_v1_0.sqlite" when the bundle carries no prepared file.
-- Row ids never come back after a delete (AUTOINCREMENT), so a new book never
-- inherits a deleted one's history, download record or the reader kit's notes.

CREATE TABLE FileInfo (
  FileID INTEGER PRIMARY KEY AUTOINCREMENT,
  FilePath TEXT,
  FileFormat TEXT,
  GroupID INTEGER,
  OrderInGroup INTEGER,
  FileSourceID INTEGER,
  DateAdded TEXT,
  Title TEXT,
  Author TEXT,
  Publisher TEXT,
  PublishDate TEXT,
  TotalPageCount INTEGER,
  FileSize INTEGER,
  CoverPath TEXT,
  IDentifier TEXT,
  URL TEXT
);
CREATE INDEX FileInfoIDentifier ON FileInfo (IDentifier);
CREATE INDEX FileInfoURL ON FileInfo (URL);
CREATE INDEX FileInfoGroupID ON FileInfo (GroupID);

-- Read by position: keep the column order.
CREATE TABLE FileGroupInfo (
  GroupID INTEGER PRIMARY KEY AUTOINCREMENT,
  GroupName TEXT,
  GroupOrderType TEXT,
  GroupOrder INTEGER,
  GroupPassword TEXT
);
INSERT INTO FileGroupInfo (GroupID, GroupName, GroupOrderType, GroupOrder, GroupPassword)
  VALUES (2, '书架下载', '0', 2, '');

-- Read by position: keep the column order.
CREATE TABLE FileHistoryInfo (
  FileID INTEGER,
  LastReadingMode INTEGER DEFAULT 0,
  LastParaIndex INTEGER DEFAULT 0,
  LastElemIndex INTEGER DEFAULT 0,
  LastPageNumber INTEGER DEFAULT 0,
  LastReflowScale REAL DEFAULT 0,
  LastFixedScale REAL DEFAULT 0,
  LastReadingTime TEXT,
  LastReadingProcess REAL DEFAULT 0
);
CREATE INDEX FileHistoryInfoFileID ON FileHistoryInfo (FileID);

CREATE TABLE FileDownloadInfo (
  FileID INTEGER,
  Status INTEGER,
  Process REAL,
  URL TEXT,
  NetFlag INTEGER,
  IDentifier TEXT
);
CREATE INDEX FileDownloadInfoURL ON FileDownloadInfo (URL);
CREATE INDEX FileDownloadInfoIDentifier ON FileDownloadInfo (IDentifier);
CREATE INDEX FileDownloadInfoFileID ON FileDownloadInfo (FileID);

-- Page-crop settings; only the older book store reads and writes them.
CREATE TABLE FileCropInfo (
  FileID INTEGER,
  PageCropType INTEGER,
  ParityEnabled INTEGER,
  PageCropOddX REAL,
  PageCropOddY REAL,
  PageCropOddWidth REAL,
  PageCropOddHeight REAL,
  PageCropEvenX REAL,
  PageCropEvenY REAL,
  PageCropEvenWidth REAL,
  PageCropEvenHeight REAL
);
CREATE INDEX FileCropInfoFileID ON FileCropInfo (FileID);
