// Builds an SQLite file from a fuzz input that describes it line by line, so a target meets
// the database files an older version or a damaged disk left behind: tables of any shape,
// rows of any storage class, views where tables belong, and bytes overwritten afterwards.
//
//   B                         run the target's base script (its current schema, say)
//   T name col[:TYPE][!] ...  CREATE TABLE; "!" makes the column the primary key, "_" in TYPE
//                             is a space (INTEGER_NOT_NULL); a name starting "~" is WITHOUT ROWID
//   V name col ...            CREATE VIEW name AS SELECT NULL AS col, ...
//   U name col ...            CREATE UNIQUE INDEX on name(col, ...)
//   R name v|v|...            INSERT INTO name VALUES(...): "" NULL, i<int>, r<real>, t<text>,
//                             x<hex> blob, z<n> zero blob of n bytes
//   P pragma value            user_version, application_id, page_size, encoding, auto_vacuum
//   W                         write-ahead log from here on, left behind uncheckpointed at close
//   D offset hex              after the file is closed: these bytes written at offset
//
// Names keep only [A-Za-z0-9_]; values are always bound. Header only: the targets that use it
// link SQLite themselves.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/fuzzsupport.h"

namespace qx::fuzz {

namespace olddb {

inline std::string Ident(const std::string& word, bool spaces) {
  std::string out;
  for (char c : word) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    else if (c == '_') out += spaces ? ' ' : '_';
  }
  return out;
}

inline std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

inline std::string Unhex(const std::string& hex) {
  std::string out;
  auto nibble = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) break;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

inline void Run(sqlite3* db, const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

inline void Insert(sqlite3* db, const std::string& table, const std::vector<std::string>& values) {
  std::string sql = "INSERT INTO \"" + table + "\" VALUES(";
  for (size_t i = 0; i < values.size(); ++i) sql += i ? ",?" : "?";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, (sql + ")").c_str(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& v = values[i];
    const int at = static_cast<int>(i + 1);
    const std::string rest = v.empty() ? std::string() : v.substr(1);
    switch (v.empty() ? '\0' : v[0]) {
      case 'i': sqlite3_bind_int64(st, at, std::strtoll(rest.c_str(), nullptr, 10)); break;
      case 'r': sqlite3_bind_double(st, at, std::strtod(rest.c_str(), nullptr)); break;
      case 't': sqlite3_bind_text(st, at, rest.data(), static_cast<int>(rest.size()), SQLITE_TRANSIENT); break;
      case 'x': {
        const std::string bytes = Unhex(rest);
        sqlite3_bind_blob(st, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
      }
      case 'z': sqlite3_bind_zeroblob(st, at, static_cast<int>(std::strtoul(rest.c_str(), nullptr, 10) % 65536)); break;
      default: sqlite3_bind_null(st, at); break;
    }
  }
  sqlite3_step(st);
  sqlite3_finalize(st);
}

}  // namespace olddb

/// Makes the file at `path` (replacing it) from the input's lines; `base` is the SQL a "B"
/// line runs. False when no file could be made at all.
inline bool BuildDatabase(const std::string& path, const uint8_t* data, size_t size, const std::string& base) {
  using namespace olddb;
  Remove(path);
  Remove(path + "-journal");
  Remove(path + "-wal");
  Remove(path + "-shm");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  Run(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
  struct Patch {
    size_t offset;
    std::string bytes;
  };
  std::vector<Patch> patches;
  const std::vector<std::string> lines = Split(std::string(reinterpret_cast<const char*>(data), size), '\n');
  size_t statements = 0;
  for (const std::string& line : lines) {
    if (line.empty() || (line.size() > 1 && line[1] != ' ') || ++statements > 400) continue;
    const std::string rest = line.size() > 2 ? line.substr(2) : std::string();
    const size_t space = rest.find(' ');
    const std::string head = rest.substr(0, space);
    const std::string tail = space == std::string::npos ? std::string() : rest.substr(space + 1);
    const std::string name = Ident(head, false);
    switch (line[0]) {
      case 'B':
        Run(db, base);
        break;
      case 'T':
      case 'V':
      case 'U': {
        if (name.empty()) break;
        std::string cols;
        for (const std::string& word : Split(tail, ' ')) {
          const size_t colon = word.find(':');
          const std::string col = Ident(word.substr(0, colon), false);
          if (col.empty()) continue;
          if (!cols.empty()) cols += ", ";
          if (line[0] == 'V') {
            cols += "NULL AS \"" + col + "\"";
            continue;
          }
          cols += "\"" + col + "\"";
          if (line[0] == 'T' && colon != std::string::npos) cols += " " + Ident(word.substr(colon + 1), true);
          if (line[0] == 'T' && word.back() == '!') cols += " PRIMARY KEY";
        }
        if (line[0] == 'T')
          Run(db, "CREATE TABLE \"" + name + "\" (" + cols + ")" + (head[0] == '~' ? " WITHOUT ROWID" : ""));
        else if (line[0] == 'V')
          Run(db, "CREATE VIEW \"" + name + "\" AS SELECT " + (cols.empty() ? "1" : cols));
        else
          Run(db, "CREATE UNIQUE INDEX \"u" + std::to_string(statements) + "\" ON \"" + name + "\" (" + cols + ")");
        break;
      }
      case 'R':
        if (!name.empty()) Insert(db, name, Split(tail, '|'));
        break;
      case 'P': {
        const std::string value = Ident(tail, false);
        for (const char* allowed : {"user_version", "application_id", "page_size", "encoding", "auto_vacuum"})
          if (name == allowed && !value.empty())
            Run(db, "PRAGMA " + name + " = " + (name == "encoding" ? "'" + value + "'" : value));
        break;
      }
      case 'W':
        Run(db, "PRAGMA journal_mode=WAL");
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        break;
      case 'D':
        patches.push_back({static_cast<size_t>(std::strtoul(head.c_str(), nullptr, 10) % (1 << 20)), Unhex(tail)});
        break;
      default:
        break;
    }
  }
  sqlite3_close(db);
  if (patches.empty()) return true;
  std::string bytes = ReadFile(path);
  for (const Patch& p : patches) {
    if (p.offset > bytes.size()) continue;
    if (bytes.size() < p.offset + p.bytes.size()) bytes.resize(p.offset + p.bytes.size());
    bytes.replace(p.offset, p.bytes.size(), p.bytes);
  }
  WriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace qx::fuzz
