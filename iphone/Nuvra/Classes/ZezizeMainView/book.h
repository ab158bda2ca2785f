// book: the online book model a row holds and the book database records on download; its
// first fifteen fields are FileInfo's columns, in order.
#pragma once
#include <cstdint>
#include <string>

// Carries one book's details between the platform's lists, the rows and the download record.
// Nothing is checked or derived here: numbers start at 0, strings start empty, and the setters
// store whatever they are given, so a value that depends on another must be set again by the
// caller. String getters return references into the object, so a caller that outlives the book, or
// sets that field again, needs its own copy.
class book {
 public:
  int32_t fileID() const { return fileID_; }
  void setFileID(int32_t v) { fileID_ = v; }
  const std::string& filePath() const { return filePath_; }
  void setFilePath(const std::string& v) { filePath_ = v; }
  const std::string& fileFormat() const { return fileFormat_; }
  void setFileFormat(const std::string& v) { fileFormat_ = v; }
  int32_t groupID() const { return groupID_; }
  void setGroupID(int32_t v) { groupID_ = v; }
  int32_t orderInGroup() const { return orderInGroup_; }
  void setOrderInGroup(int32_t v) { orderInGroup_ = v; }
  int32_t fileSourceID() const { return fileSourceID_; }
  void setFileSourceID(int32_t v) { fileSourceID_ = v; }
  const std::string& dateAdded() const { return dateAdded_; }
  void setDateAdded(const std::string& v) { dateAdded_ = v; }
  const std::string& title() const { return title_; }
  void setTitle(const std::string& v) { title_ = v; }
  const std::string& author() const { return author_; }
  void setAuthor(const std::string& v) { author_ = v; }
  const std::string& publisher() const { return publisher_; }
  void setPublisher(const std::string& v) { publisher_ = v; }
  const std::string& publishDate() const { return publishDate_; }
  void setPublishDate(const std::string& v) { publishDate_ = v; }
  int32_t totalPageCount() const { return totalPageCount_; }
  void setTotalPageCount(int32_t v) { totalPageCount_ = v; }
  int32_t fileSize() const { return fileSize_; }
  void setFileSize(int32_t v) { fileSize_ = v; }
  /// The local path of the cached cover.
  const std::string& coverPath() const { return coverPath_; }
  // Not linked to the identifier: the row fills it from BookCoverPath in loadImage, and it is
  // empty when that rule gives no file name.
  void setCoverPath(const std::string& v) { coverPath_ = v; }
  /// The platform's identifier (the "metaid" of its requests).
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(const std::string& v) { identifier_ = v; }
  const std::string& lastModTime() const { return lastModTime_; }
  void setLastModTime(const std::string& v) { lastModTime_ = v; }
  /// The book file's download address.
  const std::string& remoteContentURL() const { return remoteContentURL_; }
  void setRemoteContentURL(const std::string& v) { remoteContentURL_ = v; }
  const std::string& remoteCoverPath() const { return remoteCoverPath_; }
  // The row's deferred cover load reads this when it starts, so a change made before then still
  // counts.
  void setRemoteCoverPath(const std::string& v) { remoteCoverPath_ = v; }

 private:
  // Declared in column order: the fifteenth is identifier_, and lastModTime_, remoteContentURL_
  // and remoteCoverPath_ come after the columns.
  int32_t fileID_ = 0;
  std::string filePath_, fileFormat_;
  int32_t groupID_ = 0, orderInGroup_ = 0, fileSourceID_ = 0;
  std::string dateAdded_, title_, author_, publisher_, publishDate_;
  int32_t totalPageCount_ = 0, fileSize_ = 0;
  std::string coverPath_, identifier_, lastModTime_, remoteContentURL_, remoteCoverPath_;
};
