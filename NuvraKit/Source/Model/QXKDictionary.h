// QXKDictionary: the mutable dictionaries with fixed keys through which positions, search steps
// and outline nodes cross the kit's public interface and the engine contract.
#pragma once
#include <map>
#include <string>
#include <variant>
#include <vector>

struct QXKValue;
using QXKDictionary = std::map<std::string, QXKValue>;
using QXKArray = std::vector<QXKDictionary>;

struct QXKValue {
  std::variant<bool, long long, double, std::string, QXKArray> v;

  QXKValue() : v(false) {}
  QXKValue(bool b) : v(b) {}  // NOLINT: dictionaries are written as d["key"] = value
  QXKValue(int i) : v(static_cast<long long>(i)) {}
  QXKValue(long long i) : v(i) {}
  QXKValue(double d) : v(d) {}
  QXKValue(float f) : v(static_cast<double>(f)) {}
  QXKValue(const char* s) : v(std::string(s)) {}
  QXKValue(std::string s) : v(std::move(s)) {}
  QXKValue(QXKArray a) : v(std::move(a)) {}

  /// Numbers read as either kind (NSNumber's way); other kinds give 0.
  double number() const {
    if (auto* i = std::get_if<long long>(&v)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    return 0;
  }
  long long integer() const {
    if (auto* d = std::get_if<double>(&v)) return static_cast<long long>(*d);
    return static_cast<long long>(number());
  }
  std::string string() const {
    auto* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
  }
};
