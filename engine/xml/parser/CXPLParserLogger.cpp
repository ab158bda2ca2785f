// CXPLParserLogger: entries are stored raw and rendered once, when a verification reads them.
#include "engine/xml/parser/CXPLParserLogger.h"

#include <cstring>
#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

// One row pairs a code with its sentence pattern. MessageText hands out the text pointer itself,
// which stays valid because the patterns are string literals.
struct MessageRow {
  long code;
  const wchar_t* text;
};

// Each pattern holds at most one placeholder, and its kind must suit the adder used with the code:
// the text overloads store number 0 and the number overloads store an empty text. A "%d" row
// logged with a text would therefore read 0, and a "%ls" row logged with a number would show
// nothing in its place. The lookup is a linear scan, so the order of rows is free, but of two rows
// with the same code only the first is found.
const MessageRow kMessages[] = {
    {1001, L"Generic XML parsing error."},
    {1002, L"XML attribute \"%ls\" is unexpected."},
    {1003, L"XML element \"%ls\" is unexpected."},
    {1004, L"XML text node is unexpected."},
    {1005, L"XML attribute \"%ls\" is deprecated."},
    {1006, L"XML element \"%ls\" is deprecated."},
    {1007, L"Duplicated XML attribute \"%ls\"."},
    {1008, L"Duplicated XML element \"%ls\"."},
    {1009, L"Missing required XML attribute \"%ls\"."},
    {1010, L"Missing required XML element \"%ls\"."},
    {1011, L"Missing required XML text."},
    {1012, L"XML file is not well-formed."},
    {1021, L"Invalid XML root element."},
    {1022, L"Error when parsing XML attribute \"%ls\"."},
    {1023, L"Error when parsing XML element \"%ls\"."},
    {1024, L"Error when parsing XML text node."},
    {1030, L"Text object %d has specified invalid Font. Default font is used."},
    {1031, L"Text object %d contains error in CGTransform."},
    {1032, L"Text object %d has invalid Size."},
    {1040, L"ColorSpace object %d has an empty Palette."},
    {1041, L"ColorSpace object %d has unmatched color count in palette."},
    {1050, L"Embedded Font Cluster %d has invalid filename."},
    {1051, L"Error when parsing font %d in Embedded Font Cluster."},
    {1052, L"Font object %d has specified invalid Embedded Font Cluster."},
    {1053, L"Font object %d has specified invalid Size."},
    {1054, L"Font object %d has no name."},
    {1060, L"Path object %d contains no data."},
    {1061, L"Path object %d has no Start point."},
    {1062, L"Path object %d has invalid AbbreviatedData."},
    {1063, L"Path object %d has invalid Width/Height in Rect operation."},
    {1064, L"Path object %d has invalid Radius in Ellipse operation."},
    {1065, L"Path object %d has invalid Eccentricity in Ellipse operation."},
    {1070, L"Shading object %d has specified invalid ColorSpace."},
    {1071, L"Shading object %d has insufficient data."},
    {1072, L"Shading object %d has redundant data."},
    {1073, L"Radial Shading object %d has invalid Eccentricity."},
    {1074, L"Shading object %d has invalid Function."},
    {1080, L"Pattern object %d has invalid Size."},
    {1081, L"Pattern object %d has invalid Cell data."},
    {1082, L"Pattern object %d has invalid Step."},
    {1090, L"Action object has no Action Type."},
    {1091, L"Action object has no Area in Region."},
    {1092, L"Action object has no FileLoc."},
    {1093, L"Action object has no URL."},
    {1094, L"Action object has no Script."},
    {1100, L"Video object %d has invalid Border style."},
    {1101, L"Video object %d has invalid Poster data."},
    {1102, L"Video object %d has invalid UnitSize data."},
    {1103, L"Video object %d has invalid Size data."},
    {1104, L"Video object %d has invalid FileLoc data."},
    {1110, L"Composite Graphic Unit %d has invalid Size."},
    {1111, L"Composite Graphic Unit %d has invalid Mask."},
    {1120, L"Image File Cluster %d has invalid filename."},
    {1121, L"Error when parsing Image File Cluster %d."},
    {1122, L"Image object %d has invalid Data."},
    {1123, L"Image object %d has invalid Size."},
    {1124, L"Image object %d has invalid UnitSize."},
    {1130, L"GraphicRef is referring invalid GraphicUnit %d."},
    {1131, L"GraphicRef is referring invalid DrawParam %d."},
    {1132, L"Clip is referring invalid GraphicUnit %d."},
    {1133, L"Clip is referring invalid DrawParam %d."},
    {1134, L"Script object is referring invalid Script %d."},
    {1135, L"GraphicRef %d has invalid Boundary."},
    {1140, L"Forms contains no Form."},
    {1141, L"Form %d has no Name."},
    {1142, L"Form %d has no FormData."},
    {1143, L"Form %d has no DefaultFormData."},
    {1144, L"Form %d has invalid FormData."},
    {1145, L"Form %d has invalid DefaultFormData."},
    {1146, L"Form %d has duplicated Name with another one."},
    {1147, L"Form %d has invalid characters in Name."},
    {1150, L"ControlStyle has no Name."},
    {1151, L"ControlStyle \"%ls\" is invalid."},
    {1152, L"ControlStyle \"%ls\" has duplicated Name with another one."},
    {1160, L"Control %d references invalid TextObj in Caption."},
    {1161, L"RadioGroup %d has no Radio element."},
    {1162, L"DropdownList %d has no Item."},
    {1163, L"ListBox %d has no Item."},
    {1164, L"Control %d missing Binding."},
    {1166, L"DropdownList %d has invalid ItemHeight."},
    {1167, L"ListBox %d has invalid ItemHeight."},
    {1170, L"Invalid Resource file."},
    {1171, L"Resource contains duplicate Unit ID %d."},
    {1180, L"Failed to parse Document root."},
    {1181, L"Invalid Structure Root."},
    {1182, L"Missing DocRoot Loc."},
    {1190, L"Piece \"%ls\" has no Reference Block List or Reference Obj List."},
    {1191, L"StyleTable missing Loc."},
    {1192, L"Marker Value error."},
    {1193, L"Piece has invalid LineCount %d in CombineLines."},
    {1200, L"Table %d has error Size."},
    {1201, L"Table %d has error Grid Size."},
    {1202, L"Table %d has error Row data."},
    {1210, L"ColorSpace %d has error BPC."},
    {1211, L"ColorSpace %d has invalid BPC. Using default BPC."},
    {1220, L"Animation %d missing To or By."},
    {1221, L"Animation %d has no Attribute Name."},
    {1222, L"Animation %d has no corresponding GraphicREF."},
    {1223, L"Animation %d has invalid Animation OP."},
    {1240, L"Audio %d has error Size."},
    {1241, L"Audio %d has no FileLoc."},
    {1250, L"Outline has no Title."},
    {1260, L"Annotation has no Modify Date."},
    {1261, L"Annotation has no Creator."},
};

// Copies the terminator too, hence size() + 1. The array form of new must stay matched with the
// delete[] in FreeResult.
wchar_t* NewCopy(const std::wstring& s) {
  wchar_t* p = new wchar_t[s.size() + 1];
  std::wmemcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Fills one "%ls" or "%d" placeholder; other text is taken literally, so a name that itself
// holds a percent sign cannot reach a formatter.
std::wstring FillPlaceholder(const wchar_t* pattern, const std::wstring& text, long number) {
  std::wstring out;
  // The tests read p[1] and p[2] only after the characters before them matched, so a pattern
  // ending in "%" stops at its terminator and is not read past. With number 7, "Form %d has no
  // Name." becomes "Form 7 has no Name.".
  for (const wchar_t* p = pattern; *p; ++p) {
    if (p[0] == L'%' && p[1] == L'l' && p[2] == L's') {
      out += text;
      // Skips two of the three placeholder characters; the loop's own ++p takes the third.
      p += 2;
    } else if (p[0] == L'%' && p[1] == L'd') {
      out += std::to_wstring(number);
      p += 1;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

// The result is null for a code without a row, which CreateErrorInfo has to allow for.
const wchar_t* CXPLParserLogger::MessageText(long code) {
  for (const MessageRow& row : kMessages)
    if (row.code == code) return row.text;
  return nullptr;
}

// Code 1009 with text "ID" and path "/Doc/Page" gives: Missing required XML attribute "ID". XPath:
// "/Doc/Page". With an unknown code only the XPath part is written, and with no path either the
// message stays empty.
void CXPLParserLogger::LogItem::CreateErrorInfo() {
  message.clear();
  if (const wchar_t* pattern = MessageText(code))
    message = FillPlaceholder(pattern, text, static_cast<long>(number));
  if (!path.empty()) message += L" XPath: \"" + path + L"\".";
}

void CXPLParserLogger::SetCurrentFilename(const wchar_t* location) {
  if (!m_bEnabled) return;
  // AddLog copies this name into each entry that brings no part name of its own, so a later change
  // leaves earlier entries as they were. Null clears it.
  m_strCurrentFile = location ? location : L"";
}

void CXPLParserLogger::AddWarning(long code, const wchar_t* text, const wchar_t* partName) {
  if (m_bEnabled) AddLog(XEK_VERIFYLEVEL_WARNING, code, text, partName, 0);
}

void CXPLParserLogger::AddWarning(long code, unsigned long number) {
  if (m_bEnabled) AddLog(XEK_VERIFYLEVEL_WARNING, code, nullptr, nullptr, number);
}

void CXPLParserLogger::AddError(long code, const wchar_t* text, const wchar_t* partName) {
  if (m_bEnabled) AddLog(XEK_VERIFYLEVEL_ERROR, code, text, partName, 0);
}

void CXPLParserLogger::AddError(long code, unsigned long number) {
  if (m_bEnabled) AddLog(XEK_VERIFYLEVEL_ERROR, code, nullptr, nullptr, number);
}

void CXPLParserLogger::AddFatal(long code, const wchar_t* text, const wchar_t* partName) {
  if (m_bEnabled) AddLog(XEK_VERIFYLEVEL_FATAL, code, text, partName, 0);
}

void CXPLParserLogger::AddLog(XEK_VERIFYLEVEL_TYPE level, long code, const wchar_t* text,
                              const wchar_t* partName, unsigned long number) {
  // Levels 1 to 3 index their own counter in m_kept; any other value shares slot 0, which keeps
  // the index inside the four-element array.
  const int slot = level >= XEK_VERIFYLEVEL_WARNING && level <= XEK_VERIFYLEVEL_FATAL ? level : 0;
  unsigned& kept = m_kept[slot];
  // The bound is per slot: after 10000 warnings the next warning is dropped, while an error still
  // finds its own counter at whatever it had reached.
  if (kept >= kMaxEntries) {
    m_bLastWantsPath = false;  // a path reported now belongs to an entry not kept
    return;
  }
  LogItem item;
  item.level = level;
  item.code = code;
  item.partName = (partName && *partName) ? partName : m_strCurrentFile;
  if (text) item.text = text;
  item.number = number;
  m_vItems.push_back(std::move(item));
  // Counted only after push_back has succeeded, so an allocation that throws does not use up a
  // place.
  ++kept;
  // Opens the new entry to exactly one path; the SetPreviousXPath overloads clear the flag when
  // they store one.
  m_bLastWantsPath = true;
}

void CXPLParserLogger::SetPreviousXPath(const wchar_t* path) {
  if (!NeedsPreviousXPath() || !path || !*path) return;  // an empty path leaves it to come
  // Split at the slashes: the names between them, root first.
  std::vector<const wchar_t*> names;
  std::vector<std::wstring> parts;
  const wchar_t* p = path;
  // Without this skip "/A/B" would split into an empty name, A and B, and the rebuilt path would
  // start with two slashes.
  if (*p == L'/') ++p;
  {
    // Runs once more after the last slash, so the final name is taken as well. An empty stretch
    // counts as a name: "/A//B" gives A, an empty name and B, and is put together again unchanged.
    for (;;) {
      const wchar_t* slash = std::wcschr(p, L'/');
      parts.emplace_back(p, slash ? static_cast<size_t>(slash - p) : std::wcslen(p));
      if (!slash) break;
      p = slash + 1;
    }
  }
  // The pointers are taken only once parts is complete. Growing that vector can move its strings,
  // and short ones keep their characters inside the string object, so pointers taken earlier could
  // dangle.
  for (const std::wstring& part : parts) names.push_back(part.c_str());
  if (*path != L'/') {
    // Not a path of element names: kept as it is, cut to the bound.
    m_bLastWantsPath = false;
    m_vItems.back().path.assign(path, std::min(std::wcslen(path), kMaxPathChars));
    return;
  }
  // m_bLastWantsPath must still be set here, since the overload checks it again and would
  // otherwise return without storing.
  SetPreviousXPath(names.data(), names.size());
}

// The root element, "/...", and the innermost elements that fit: where the entry arose.
void CXPLParserLogger::SetPreviousXPath(const wchar_t* const* names, size_t count) {
  if (!NeedsPreviousXPath() || count == 0) return;
  m_bLastWantsPath = false;
  // What a name takes up in the path: its slash plus its characters, so a null name counts 1.
  auto length = [names](size_t i) { return 1 + (names[i] ? std::wcslen(names[i]) : 0); };
  static const wchar_t kElided[] = L"/...";
  const size_t elided = sizeof kElided / sizeof kElided[0] - 1;
  // The loop below walks from the innermost name outwards and stops at the first that no longer
  // fits; from ends at 0 when the whole path fits.
  size_t total = 0, from = count;  // names[from..count) are kept whole at the end
  while (from > 0 && total + length(from - 1) <= kMaxPathChars) total += length(--from);
  size_t root = 0;
  // Example with 30 names of 9 characters, 10 each with the slash: 25 fit (250), so from is 5.
  // Root and "/..." need 14 more, making 264, so one more name is dropped: from is 6, total 240,
  // and the path has 254 characters. A root that with the elision takes more than 128 is left out,
  // and the path then begins with "/...".
  if (from > 0) {
    // Not all fit: make room for the root (when it fits at all) and the elision.
    root = length(0) + elided <= kMaxPathChars / 2 ? length(0) : 0;
    while (from < count && total + root + elided > kMaxPathChars) total -= length(from++);
  }
  std::wstring& kept = m_vItems.back().path;
  kept.clear();
  kept.reserve(total + (from > 0 ? root + elided : 0));
  // from is at least 1 here, so the root written now cannot appear a second time among the names
  // that follow.
  if (from > 0) {
    if (root) {
      kept += L'/';
      if (names[0]) kept += names[0];
    }
    kept += kElided;
  }
  for (size_t i = from; i < count; ++i) {
    kept += L'/';
    if (names[i]) kept += names[i];
  }
}

// Overwrites the pointers in result without freeing them, so a record that still holds texts must
// go through FreeResult before it is used again. It also stores the rendered message in the entry,
// which makes even reading a change to the log.
void CXPLParserLogger::GetLog(unsigned index, __XEK_VERIFYRESULT& result) {
  result.level = XEK_VERIFYLEVEL_ERROR;
  result.code = 0;
  result.partName = nullptr;
  result.message = nullptr;
  if (index >= m_vItems.size()) return;
  LogItem& item = m_vItems[index];
  result.level = item.level;
  result.code = item.code;
  result.partName = NewCopy(item.partName);
  // A path stored after this first rendering no longer reaches a message already built, so paths
  // have to be set before the entries are read.
  if (item.message.empty()) {
    item.CreateErrorInfo();
    // Swapping with a temporary gives the buffer back, where clear() would usually keep its
    // capacity.
    std::wstring().swap(item.path);  // in the message now, and never read again
  }
  result.message = NewCopy(item.message);
}

// The pointers are reset because delete[] accepts null, so calling this twice, or on a record from
// an index out of range, does nothing more.
void CXPLParserLogger::FreeResult(__XEK_VERIFYRESULT& result) {
  delete[] result.partName;
  delete[] result.message;
  result.partName = nullptr;
  result.message = nullptr;
}
