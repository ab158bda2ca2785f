// Document bodies and revision tracks after parsing: a body takes the track read just before
// it, and only that one.
#include "engine/model/file/CXPLMainEntry.h"

#include <gtest/gtest.h>

namespace {

TEST(CXPLDocBody, PostParseTakesThePendingTrack) {
  CXPLMainEntry entry;
  EXPECT_EQ(0x102u, entry.m_nVersion);
  EXPECT_EQ(0x10, entry.m_nSubsetType);
  auto* track = new CXPLRevisionTrack();
  entry.m_pRevisionTracks = new std::vector<CXPLRevisionTrack*>{track};
  CXPLDocBody first, second;
  EXPECT_EQ(0, first.PostParse(&entry));
  EXPECT_EQ(track, first.m_pRevisionTrack);
  EXPECT_TRUE(entry.m_pRevisionTracks->empty());
  EXPECT_EQ(0, second.PostParse(&entry));
  EXPECT_EQ(nullptr, second.m_pRevisionTrack);
  EXPECT_EQ(5, second.PostParse(nullptr));
}

TEST(CXPLRevisionTrack, PostParseNeedsARevision) {
  CXPLRevisionTrack track;
  EXPECT_EQ(1, track.PostParse());
  track.m_pRevisions = new std::vector<__XPL_DOCREVISION>(1);
  EXPECT_EQ(0, track.PostParse());
}

}  // namespace
