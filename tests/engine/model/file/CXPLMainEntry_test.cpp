// Document bodies and revision tracks after parsing: a body takes the track read last before
// it and the others are dropped; tracks need revisions numbered from 1.
#include "engine/model/file/CXPLMainEntry.h"

#include <gtest/gtest.h>

namespace {

TEST(CXPLDocBody, PostParseTakesThePendingTrack) {
  CXPLMainEntry entry;
  EXPECT_EQ(0x102u, entry.m_nVersion);
  EXPECT_EQ(0x10, entry.m_nSubsetType);
  auto* track = new CXPLRevisionTrack();
  // The entry takes the vector, and PostParse moves the track on to the first body. The list is
  // empty afterwards, so the second body gets none.
  entry.m_pRevisionTracks = new std::vector<CXPLRevisionTrack*>{track};
  CXPLDocBody first, second;
  EXPECT_EQ(0, first.PostParse(&entry));
  EXPECT_EQ(track, first.m_pRevisionTrack.get());
  EXPECT_TRUE(entry.m_pRevisionTracks->empty());
  EXPECT_EQ(0, second.PostParse(&entry));
  EXPECT_EQ(nullptr, second.m_pRevisionTrack.get());
  EXPECT_EQ(DKR_INVALIDARG, second.PostParse(nullptr));
}

TEST(CXPLDocBody, TheLastPendingTrackWinsAndTheRootBecomesAbsolute) {
  CXPLMainEntry entry;
  auto* dropped = new CXPLRevisionTrack();
  auto* kept = new CXPLRevisionTrack();
  // The order matters: the track at the back is the one the body takes, and the list is emptied
  // all the same.
  entry.m_pRevisionTracks = new std::vector<CXPLRevisionTrack*>{dropped, kept};
  CXPLDocBody body;
  body.m_strDocRoot = L"Doc_0/Document.xml";
  EXPECT_EQ(0, body.PostParse(&entry));
  EXPECT_EQ(kept, body.m_pRevisionTrack.get());
  EXPECT_TRUE(entry.m_pRevisionTracks->empty());
  EXPECT_STREQ(L"/Doc_0/Document.xml", body.m_strDocRoot.GetBuffer());
  CXPLDocBody outside;
  // The first root gained its leading slash from the package root. This one climbs above that
  // root, so PostParse refuses it.
  outside.m_strDocRoot = L"../x.xml";
  EXPECT_EQ(XPLR_BODY_BADROOT, outside.PostParse(&entry));
}

TEST(CXPLRevisionTrack, PostParseAndLookups) {
  struct Case {
    const char* name;
    std::vector<__XPL_DOCREVISION> revisions;
    long expect;
  };
  // Each pair is the package sequence number, then the document revision. Both count from 1, so a
  // zero in either place is refused.
  const Case kCases[] = {
      {"no revisions", {}, XPLR_TRACK_EMPTY},
      {"revision 0", {{3, 0}}, XPLR_TRACK_BADNUMBER},
      {"sequence 0", {{0, 1}}, XPLR_TRACK_BADNUMBER},
      {"sound", {{1, 1}, {3, 2}}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLRevisionTrack track;
    track.m_pRevisions = c.revisions;
    EXPECT_EQ(c.expect, track.PostParse());
  }
  CXPLRevisionTrack track;
  EXPECT_EQ(0, track.GetMaxRevisionNumber());
  // PostParse is not called here and would refuse {4, 0}; the lookups have to cope with it alone.
  // The maximum is 2 because it is taken over revisions, not sequence numbers. Revision 2 gives
  // sequence 3 and sequence 3 gives revision 2, while the unknown sequence 9 gives 0.
  track.m_pRevisions = {{1, 1}, {3, 2}, {4, 0}};
  EXPECT_EQ(2, track.GetMaxRevisionNumber());
  EXPECT_EQ(3, track.GetPhysicalSeqNumber(2));
  EXPECT_EQ(0, track.GetPhysicalSeqNumber(0));  // even though an entry has revision 0
  EXPECT_EQ(2, track.GetDocRevisionNumber(3));
  EXPECT_EQ(0, track.GetDocRevisionNumber(9));
}

}  // namespace
