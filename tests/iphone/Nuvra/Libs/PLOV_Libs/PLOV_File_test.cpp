// PLOV_File: names from whole addresses, item files read back by us and by plistlib, the
// checks that keep a tampered item file from naming other places, and what remove deletes.
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "platform/foundation/plist.h"
#include "tests/iphone/Nuvra/Libs/PLOV_Libs/queuetest.h"

namespace qx::test {
namespace {

using FileTest = QueueTest;

// Looks at the name itself, not at what a link points to, so a link left behind counts as present.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

TEST_F(FileTest, NamesComeFromTheWholeAddress) {
  struct Case {
    const char* name;
    const char* url;
    const char* ext;   // of fileName
    const char* type;  // fileType
  };
  // The rows pin down that the query belongs to the md5 but not to the type, that a known
  // extension is lower-cased in the file name while fileType keeps its case, and that an unknown
  // one such as "sh" is reported as type but left out of the name. Nothing of the address's path
  // reaches the disk.
  const Case kCases[] = {
      {"book", "http://h/a/book.epub", ".epub", "epub"},
      {"same last component elsewhere", "http://h/b/book.epub", ".epub", "epub"},
      {"upper-case type", "https://h/c/Cover.JPG?x=1", ".jpg", "JPG"},
      {"unknown type keeps no extension", "http://h/x/run.sh", "", "sh"},
      {"no extension", "http://h/download?id=3", "", ""},
      {"dot-dot in the path", "http://h/../../etc/passwd", "", ""},
  };
  std::vector<std::string> ids;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PLOV_File f;
    f.initWithUrl(c.url, "books");
    const std::string md5 = PLOV_CommonStuff::md5(c.url);
    EXPECT_EQ(md5 + c.ext, f.fileName);
    EXPECT_EQ(c.type, f.fileType);
    EXPECT_EQ(PLOV_CommonStuff::md5(f.fileName), f.fileID);
    EXPECT_EQ(Caches() + "/books/" + f.fileName, f.targetPath);
    EXPECT_EQ(Caches() + "/dmtmp/" + f.fileName, f.tempPath);
    EXPECT_EQ(Caches() + "/dmtmp/" + f.fileName + ".plist", f.plistPath());
    // Compares with every earlier id, so two addresses that both end in book.epub must still get
    // different entries.
    for (const std::string& id : ids) EXPECT_NE(id, f.fileID);
    ids.push_back(f.fileID);
  }
}

TEST_F(FileTest, ItemFileRoundTripsAndPythonReadsIt) {
  PLOV_File f;
  f.initWithUrl("http://h/a/book.epub", "books");
  f.fileSize = "300";
  f.time = "12-14 02:00:00";
  // The ampersand and angle brackets have to be escaped in the XML and come back unchanged, both
  // here and in Python's reader.
  f.fileCoverImagePath = "cover & <x>";
  f.dlstatus = PLOV_File::kRunning;
  PLOV_CommonStuff::createDir(Caches() + "/dmtmp");
  // receiveSize is never set in this test. The 120 expected after reading back can come only from
  // the length of this file, which therefore wins over the stored value.
  ASSERT_TRUE(WriteFile(f.tempPath, std::string(120, 'x')));
  ASSERT_TRUE(f.saveToPlist());

  PLOV_File back;
  ASSERT_TRUE(back.initWithPlist(f.plistPath()));
  EXPECT_EQ(f.fileID, back.fileID);
  EXPECT_EQ("300", back.fileSize);
  EXPECT_EQ("120", back.receiveSize) << "from the partial file";
  EXPECT_EQ("cover & <x>", back.fileCoverImagePath);
  EXPECT_EQ(PLOV_File::kRunning, back.dlstatus);
  EXPECT_EQ(f.targetPath, back.targetPath);

  EXPECT_EQ("12", PythonPlist(f.plistPath(), "len(d)"));
  // The order of the keys is part of the check. MissingOrPartialInputGivesNewValues relies on it
  // too, as it removes "fileSize" by its position.
  EXPECT_EQ("['fileID', 'fileName', 'fileType', 'fileSize', 'receiveSize', 'time', 'fileURL', "
            "'targetPath', 'tempPath', 'fileCoverImagePath', 'dlCompleteTime', 'dlstatus']",
            PythonPlist(f.plistPath(), "list(d.keys())"));
  EXPECT_EQ("3", PythonPlist(f.plistPath(), "d['dlstatus']"));
  EXPECT_EQ("cover & <x>", PythonPlist(f.plistPath(), "d['fileCoverImagePath']"));
}

TEST_F(FileTest, MissingOrPartialInputGivesNewValues) {
  PLOV_File none;
  EXPECT_FALSE(none.initWithPlist(Caches() + "/dmtmp/nothing.plist"));
  EXPECT_EQ("", none.fileID);
  EXPECT_EQ("0", none.fileSize);

  PLOV_File good;
  good.initWithUrl("http://h/b.pdf");
  qx::PlistValue dict = good.fileStatus();
  // Index 3 is "fileSize", after fileID, fileName and fileType. A missing size falls back to "0"
  // and an unknown key is skipped; neither makes the dictionary invalid.
  dict.entries.erase(dict.entries.begin() + 3);  // no "fileSize"
  dict.Set("unknown", qx::PlistValue::String("ignored"));
  PLOV_File f;
  ASSERT_TRUE(f.initWithDictionary(dict));
  EXPECT_EQ("0", f.fileSize);
  EXPECT_EQ(good.fileName, f.fileName);
}

// Every field that names a place must be the one the address gives; anything else is a file
// someone else wrote and is not used.
TEST_F(FileTest, TamperedItemFilesAreRejected) {
  PLOV_File base;
  base.initWithUrl("http://h/a/book.epub", "books");
  const std::string caches = Caches();
  struct Case {
    const char* name;
    const char* key;
    std::string value;
  };
  const Case kCases[] = {
      {"target outside caches", "targetPath", "/tmp/x"},
      {"target climbing out", "targetPath", caches + "/../x/" + base.fileName},
      {"sub-path dot-dot", "targetPath", caches + "/books/../../" + base.fileName},
      {"target under dmtmp", "targetPath", caches + "/dmtmp/" + base.fileName},
      {"temp elsewhere", "tempPath", caches + "/books/" + base.fileName},
      {"temp named ../x", "tempPath", "../x"},
      {"file name ../x", "fileName", "../x"},
      {"id of another name", "fileID", PLOV_CommonStuff::md5("other")},
      {"ftp address", "fileURL", "ftp://h/a/book.epub"},
      {"file address", "fileURL", "file:///etc/passwd"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh valid dictionary and changes one field, so a refusal can be
    // due to that field alone.
    qx::PlistValue dict = base.fileStatus();
    dict.Set(c.key, qx::PlistValue::String(c.value));
    PLOV_File f;
    EXPECT_FALSE(f.initWithDictionary(dict));
    // A refused dictionary must leave the object empty, not half filled, so that a caller who
    // overlooks the result holds no path from it.
    EXPECT_EQ("", f.fileID);
    EXPECT_EQ("", f.targetPath);
  }
  qx::PlistValue bad = base.fileStatus();
  // The type is right and only the number is no known status, so this shows that the value itself
  // is checked.
  bad.Set("dlstatus", qx::PlistValue::Integer(99));
  PLOV_File f;
  EXPECT_FALSE(f.initWithDictionary(bad));

  const char* const kBytes[] = {
      "", "<plist", "<plist><dict><key>a</key></dict></plist>",
      "<plist><dict><key>dlstatus</key><integer>9999999999999999999999</integer></dict></plist>",
      "<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><plist><string>&e;</string></plist>",
  };
  for (const char* bytes : kBytes) {
    SCOPED_TRACE(bytes);
    qx::PlistValue v;
    // The parser may accept or refuse these inputs, as long as it returns at all. If it accepts
    // the one with an external entity, the text must not hold the contents of the named file,
    // which would show as "root:".
    if (qx::ParsePlist(bytes, &v)) {
      EXPECT_EQ(std::string::npos, v.text.find("root:"));
    }
  }
  // Opens and closes the same number of arrays, so the text is well formed and only its depth of
  // 100 can be the reason for refusal. Without such a bound, a parser that recurses could run out
  // of stack.
  std::string deep = "<plist>";
  for (int i = 0; i < 100; ++i) deep += "<array>";
  for (int i = 0; i < 100; ++i) deep += "</array>";
  qx::PlistValue v;
  EXPECT_FALSE(qx::ParsePlist(deep + "</plist>", &v));
}

TEST_F(FileTest, RemoveDeletesOnlyItsOwnRegularFiles) {
  struct Case {
    const char* name;
    int status;
    bool targetGoes, tempGoes;
  };
  const Case kCases[] = {
      {"done: the finished file", PLOV_File::kDone, true, false},
      {"paused: the partial file", PLOV_File::kPaused, false, true},
      {"new: the partial file", PLOV_File::kNew, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PLOV_File f;
    f.initWithUrl("http://h/r.txt", "books");
    PLOV_CommonStuff::createDir(Caches() + "/books");
    PLOV_CommonStuff::createDir(Caches() + "/dmtmp");
    // Both files exist in every case, which no normal download would show, so that the status
    // alone decides which of them goes. Done takes the finished file and leaves the partial one;
    // paused and new do the reverse.
    ASSERT_TRUE(WriteFile(f.targetPath, "done"));
    ASSERT_TRUE(WriteFile(f.tempPath, "part"));
    f.dlstatus = c.status;
    ASSERT_TRUE(f.saveToPlist());
    f.remove();
    EXPECT_FALSE(Exists(f.plistPath()));
    EXPECT_EQ(c.targetGoes, !Exists(f.targetPath));
    EXPECT_EQ(c.tempGoes, !Exists(f.tempPath));
    // remove leaves one of the two files behind by design, so both names are cleared for the next
    // case, which uses the same address.
    std::remove(f.targetPath.c_str());
    std::remove(f.tempPath.c_str());
  }
  PLOV_File f;
  f.initWithUrl("http://h/d.txt", "books");
  f.dlstatus = PLOV_File::kDone;
  // A folder takes the place of the finished file. With the status done, remove aims at this very
  // path and still has to leave the folder and its contents.
  ASSERT_TRUE(PLOV_CommonStuff::createDir(f.targetPath));
  ASSERT_TRUE(WriteFile(f.targetPath + "/keep", "k"));
  f.remove();
  EXPECT_TRUE(Exists(f.targetPath + "/keep")) << "a folder is never removed";
}

}  // namespace
}  // namespace qx::test
