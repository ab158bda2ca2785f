-- The upgrade's own columns already declared the way the upgrade declares them.
DROP TABLE FileHistoryInfo;
CREATE TABLE [FileHistoryInfo] ([FileID] integer, [LastReadingMode] integer,
  [LastParaIndex] integer, [LastElemIndex] integer, [LastPageNumber] integer,
  [LastReflowScale] float, [LastFixedScale] float, [LastReadingTime] varchar,
  [LastReadingProcess] float NULL);
ALTER TABLE [FileInfo] ADD [LastModTime] varchar NULL;
