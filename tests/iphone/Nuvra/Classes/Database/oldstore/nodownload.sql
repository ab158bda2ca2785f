-- A file from before downloads were recorded.
DROP TABLE FileDownloadInfo;
