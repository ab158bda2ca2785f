-- Shelf fixture rows over the bundle's schema: the default category with six shown books
-- (two of one title, one with a path that leaves the books folder), one book not yet
-- downloaded, a user category with one book, and three reading-history rows.
INSERT INTO FileGroupInfo (GroupID, GroupName, GroupOrderType, GroupOrder, GroupPassword)
  VALUES (3, '小说', '0', 2, '');
INSERT INTO FileInfo (FileID, FilePath, FileFormat, GroupID, DateAdded, Title, Author, Publisher, IDentifier, URL) VALUES
  (1, 'book1.epub', 'epub', 2, '2026-12-01', '中文书', '作者一', '出版社一', 'M0001', 'u1'),
  (2, 'book2.epub', 'epub', 2, '2026-12-01', 'abc', '作者二', '出版社二', 'M0002', 'u2'),
  (3, 'book3.epub', 'epub', 2, '2026-12-01', '北京', '作者三', '出版社三', 'M0003', 'u3'),
  (4, 'book4.epub', 'epub', 2, '2026-12-01', '数学', '作者四', '出版社四', 'M0004', 'u4'),
  (5, 'book5.epub', 'epub', 2, '2026-12-01', '数学', '作者五', '出版社五', 'M0005', 'u5'),
  (6, 'book6.epub', 'epub', 3, '2026-12-01', '小说一', '作者六', '出版社六', 'M0006', 'u6'),
  (7, '', '0', 2, '2026-12-01', '未下载', '作者七', '出版社七', 'M0007', 'u7'),
  (8, '../book8.epub', 'epub', 2, '2026-12-01', '坏路径', '作者八', '出版社八', 'M0008', 'u8');
INSERT INTO FileDownloadInfo (FileID, Status, Process, URL, NetFlag, IDentifier) VALUES
  (1, 2, 1, 'u1', 0, 'M0001'), (2, 2, 1, 'u2', 0, 'M0002'), (3, 2, 1, 'u3', 0, 'M0003'),
  (4, 2, 1, 'u4', 0, 'M0004'), (5, 2, 1, 'u5', 0, 'M0005'), (6, 2, 1, 'u6', 0, 'M0006'),
  (7, 1, 0, 'u7', 0, 'M0007'), (8, 2, 1, 'u8', 0, 'M0008');
INSERT INTO FileHistoryInfo (FileID, LastReadingTime) VALUES
  (1, '2026-12-01 10:00:00 +0000'), (3, '2026-12-05 09:00:00 +0000'), (6, '2026-12-03 08:30:00 +0000');
