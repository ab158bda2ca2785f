-- Rows as the book database writes them, run after the bundle's template.
-- Books recorded from the library but not downloaded yet: FilePath "0" (or none), source 1.
INSERT INTO FileInfo (FileID, FilePath, GroupID, FileSourceID, Title, IDentifier)
  VALUES (1, '0', 2, 1, '未下载一', 'lib-1'), (2, '0', 2, 1, '未下载二', 'lib-2'),
         (3, NULL, 2, 1, '无路径', 'lib-3');
-- Two rows sharing a real path: the smaller FileID is the one to keep.
INSERT INTO FileInfo (FileID, FilePath, FileFormat, GroupID, OrderInGroup, FileSourceID,
                      Title, Author, Publisher, CoverPath, IDentifier, TotalPageCount)
  VALUES (5, 'books/shared.pdf', 'PDF', 2, 1, 2, '共享', '', '出版社甲', 'covers/shared.jpg',
          'plat-5', 120),
         (9, 'books/shared.pdf', 'PDF', 2, 2, 2, '共享副本', '', NULL, NULL, 'plat-9', 0);
-- A local book, a book under the caches folder, a downloaded library book (source 1).
INSERT INTO FileInfo (FileID, FilePath, GroupID, OrderInGroup, FileSourceID, Title, Author,
                      CoverPath, DateAdded)
  VALUES (10, 'local/novel.epub', 2, 3, 0, '小说', '某EPUB作者', 'covers/novel.jpg',
          '2026-01-02 03:04:05 +0000'),
         (11, 'OnlineShop/bought.txt', 2, 4, 3, '购买', 'Anne', NULL, NULL),
         (12, 'books/lib.ktvf', 2, 5, 1, '图书馆书', 'B', NULL, NULL);
-- Download rows: finished (2), still running (1), already reset (3).
INSERT INTO FileDownloadInfo (FileID, Status, Process, URL, NetFlag, IDentifier)
  VALUES (1, 2, 1.0, 'http://lib.example/1', 0, 'lib-1'),
         (2, 1, 0.5, 'http://lib.example/2', 0, 'lib-2'),
         (12, 2, 1.0, 'http://lib.example/12', 1, 'lib-12');
