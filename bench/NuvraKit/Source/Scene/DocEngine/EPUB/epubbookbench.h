// What the whole-book EPUB benchmarks share: where the real books are, the page-start golden
// they check ours against, and the mutool script that lays a book out at one size.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace epubbookbench {

// mutool's body text at this size fills about as many 600 x 800 pages as ours.
constexpr double kMutoolFontSize = 18.1;

inline bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// The folder holding every named book: QX_BOOKS_DIR, else the shared folder beside the tree;
/// "" when none holds them all.
inline std::string FindBooks(std::initializer_list<const char*> names) {
  std::vector<std::string> dirs;
  if (const char* named = std::getenv("QX_BOOKS_DIR"); named && *named) dirs.push_back(named);
  dirs.push_back(QX_SOURCE_DIR "/../shared/books");
  dirs.push_back(QX_SOURCE_DIR "/../../shared/books");
  for (const std::string& dir : dirs) {
    bool all = true;
    for (const char* name : names) all = all && IsFile(dir + "/" + name);
    if (all) return dir;
  }
  return "";
}

/// The "pass" line of pride-and-prejudice's page-start golden at 600 x 800.
inline std::vector<long long> GoldenRecord() {
  std::ifstream in(QX_SOURCE_DIR
                   "/tests/NuvraKit/Source/Scene/DocEngine/EPUB/golden/page_starts/"
                   "pride-and-prejudice@600x800.txt");
  std::string line, word;
  std::getline(in, line);
  std::istringstream words(line);
  std::vector<long long> record;
  if (!(words >> word) || word != "pass") return record;
  for (long long n; words >> n;) record.push_back(n);
  return record;
}

/// Writes the `mutool run` script that lays its argument out at width x height and prints the
/// page count.
inline void WriteMutoolLayoutScript(const std::string& path, double width, double height) {
  std::ofstream(path) << "var doc = new Document(scriptArgs[0]);\n"
                      << "doc.layout(" << width << ", " << height << ", " << kMutoolFontSize
                      << ");\n"
                      << "print(doc.countPages());\n";
}

}  // namespace epubbookbench
