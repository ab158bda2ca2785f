// The demo library's prose: chapters of paragraphs drawn from a book's own sentences by a
// generator with a fixed seed, so every run writes the same books, long enough to page through.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qx::demo {

struct Chapter {
  std::string title;                    // "第一章 明确目标"
  std::vector<std::string> paragraphs;  // plain text (Japanese: ruby markup, see below)
};

/// What a book is about: the chapter titles (one chapter each) and the sentences its
/// paragraphs are made of.
struct Topic {
  std::vector<std::string> titles;
  std::vector<std::string> sentences;
};

/// `paragraphs` a chapter, each of three to six sentences; the same seed, the same text.
std::vector<Chapter> Write(const Topic& topic, int paragraphs, uint32_t seed);

/// The demo's topics: teamwork, communication, project management, the learning
/// organisation, and a Japanese one whose sentences are XHTML with ruby over the kanji.
const Topic& TeamTopic();
const Topic& CommunicationTopic();
const Topic& ProjectTopic();
const Topic& LearningTopic();
const Topic& JapaneseTopic();

}  // namespace qx::demo
