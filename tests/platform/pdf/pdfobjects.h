// A PDF assembled from object bodies with its cross-reference table: shared by the raw
// annotation writer and the cropped-page writer. Inline, since some benchmarks compile only
// one of the two.
#pragma once
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace qx::testpdf {

/// A PDF of the given object bodies, numbered from 1 (object 1 is the catalog), with its
/// cross-reference table: for books a test shapes by hand. False when the file was not written.
inline bool WriteObjects(const std::string& path, const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::ofstream file(path, std::ios::binary);
  file << out;
  return static_cast<bool>(file);
}

}  // namespace qx::testpdf
