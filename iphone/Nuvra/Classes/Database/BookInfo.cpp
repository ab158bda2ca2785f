/*
 * Gives the book records the behaviour that goes beyond storing fields. A downloaded record
 * subscribes to the default notification center under a name cut from its path; the text in a
 * notice becomes a float and passes through setProgress to the record's single observer. A full
 * record derives its format from the path's extension, and can be filled from another record, with
 * size and date renewed when the file is found on disk.
 */
#include "iphone/Nuvra/Classes/Database/BookInfo.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

BookInfo::~BookInfo() {
  observer_ = nullptr;
  onProgress_ = nullptr;
}

void BookInfo::setProgress(float v) {
  progress_ = v;
  if (observer_ && onProgress_) onProgress_(v);
}

void BookInfo::setObserver(const void* observer, std::function<void(float)> onChange) {
  observer_ = observer;
  onProgress_ = observer ? std::move(onChange) : nullptr;
}

void BookInfo::updateDownloadProgress(const qx::Notification& notification) {
  auto it = notification.userInfo.find("object");
  const char* text = it == notification.userInfo.end() ? "" : it->second.c_str();
  // A notice without "object", or with text that has no number, sets the progress to 0.
  setProgress(std::strtof(text, nullptr));
}

std::string BookInfoDownloaded::progressNotificationName(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  size_t slash = name.rfind('/');
  if (slash != std::string::npos && name.size() > 1) name = name.substr(slash + 1);
  size_t dot = name.rfind('.');
  // "/books/Tale.v2.pdf" gives "Tale.v2"; a leading dot is no extension, so ".notes" stays whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

BookInfoDownloaded::BookInfoDownloaded(const std::string& path) : BookInfo(path) {
  qx::NotificationCenter::Default().AddObserver(
      this, progressNotificationName(path),
      [this](const qx::Notification& n) { updateDownloadProgress(n); });
}

BookInfoDownloaded::~BookInfoDownloaded() {
  // The subscribed handler captures this object, so it must be gone before the object is.
  qx::NotificationCenter::Default().RemoveObserver(this);
}

std::optional<std::string> BookBaseFullInfo::formatOfPath(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // Refuses a dot in a folder name ("/a.b/file") and one that starts the file name
  // ("/books/.pdf").
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return std::nullopt;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "ktvf") return std::string("KTVF");
  if (ext == "pdf") return std::string("PDF");
  if (ext == "txt") return std::string("TXT");
  if (ext == "epub") return std::string("EPUB");
  return std::nullopt;
}

BookBaseFullInfo::BookBaseFullInfo(const std::string& path) : BookInfo(path) {
  setFormatFromPath(path);
}

void BookBaseFullInfo::setFormatFromPath(const std::string& path) {
  // An unknown extension keeps the format the record already had.
  if (auto f = formatOfPath(path)) format_ = std::move(f);
}

void BookBaseFullInfo::setBookInfo(const BookInfo* source) {
  if (!source || !source->path()) return;
  const std::string path = *source->path();
  setPath(path);
  setFormatFromPath(path);
  groupID_ = 0;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    fileSize_ = static_cast<long long>(st.st_size);
    date_ = QXDateTime();
  }
  setOrder(source->order());
  setClassifier(source->classifier());
  // Texts missing in the source leave this record's own in place, whereas a missing page total
  // becomes 0.
  if (source->title()) setTitle(source->title());
  if (source->author()) setAuthor(source->author());
  if (source->publisher()) setPublisher(source->publisher());
  if (source->coverPath()) setCoverPath(source->coverPath());
  setTotalNo(source->totalNo().value_or(0));
  if (classifier() != 0) {
    if (auto* downloaded = dynamic_cast<const BookInfoDownloaded*>(source)) {
      if (downloaded->identifier()) identifier_ = downloaded->identifier();
    }
  }
}
