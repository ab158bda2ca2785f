// The checks interactive units run after their end tags: list controls number their items and
// refuse empty or negative lists, annotations need a creator and a date, media need a file;
// each refusal is logged once with the unit's id.
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

/// A collection of a resource part read with a logging context.
struct Collection {
  // Declared before the resource and collection, so it is destroyed after them; the resource is
  // handed its address and must not outlive it.
  CXPLParserContext context{L"/nonexistent"};
  CXPLSingleResource resource;
  CXPLBaseUnitCollection collection;
  // Logging is switched on before any unit is checked, since the tests compare the logged codes.
  // The resource and collection are given addresses of sibling members, so an instance must stay
  // where it was built.
  Collection() {
    context.Logger().SetEnabled(true);
    resource.SetParserContext(&context);
    collection.PreParse(&resource);
  }
  /// Runs a unit's pre- and post-parse steps as the trees do.
  long Finish(CXPLBaseUnit& unit, const std::function<long()>& postParse) {
    // Ties the unit to the collection before its checks run. Only the code from postParse is
    // returned.
    unit.PreParse(&collection);
    return postParse();
  }
  // Returns the logged codes in index order without clearing the log, so a later call sees earlier
  // entries again. Each result is released once its code has been copied.
  std::vector<long> Codes() {
    std::vector<long> codes;
    for (unsigned i = 0; i < context.Logger().GetLogCount(); ++i) {
      __XEK_VERIFYRESULT r{};
      context.Logger().GetLog(i, r);
      codes.push_back(r.code);
      CXPLParserLogger::FreeResult(r);
    }
    return codes;
  }
};

// The caller owns the returned list and hands it to a control's m_pItems.
__XPL_CTRL_LISTITEMS* Items(std::initializer_list<const wchar_t*> values, double height) {
  auto* items = new __XPL_CTRL_LISTITEMS();
  items->m_dItemHeight = height;
  for (const wchar_t* v : values) {
    auto item = std::make_unique<__XPL_CTRL_LISTITEM>();
    item->m_strValue = v;
    items->m_pItems.push_back(std::move(item));
  }
  return items;
}

}  // namespace

TEST(CXPLControls, ListControls) {
  struct Case {
    const char* name;
    bool dropdown;
    // A factory, not a pointer, so each list is built only when its row runs and has a single
    // owner.
    std::function<__XPL_CTRL_LISTITEMS*()> items;
    // Expected both as the return value and, when not zero, as the only log entry.
    long rc;
    std::vector<const wchar_t*> values;  // after the check
  };
  const Case kCases[] = {
      {"list box without items", false, [] { return nullptr; }, XPLR_CTRL_LISTBOX_NOITEMS, {}},
      {"list box with an empty list", false, [] { return Items({}, 1); },
       XPLR_CTRL_LISTBOX_NOITEMS, {}},
      {"list box, negative item height", false, [] { return Items({L"a"}, -1); },
       XPLR_CTRL_LISTBOX_ITEMHEIGHT, {}},
      {"list box numbers items without value", false,
       [] { return Items({L"", L"x", L""}, 0); }, 0, {L"1", L"x", L"3"}},
      {"drop-down without items", true, [] { return nullptr; }, XPLR_CTRL_DROPDOWN_NOITEMS, {}},
      {"drop-down, negative item height", true, [] { return Items({L"a"}, -0.5); },
       XPLR_CTRL_DROPDOWN_ITEMHEIGHT, {}},
      {"drop-down numbers items", true, [] { return Items({L"", L""}, 2); }, 0, {L"1", L"2"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Built afresh for each row so the log starts empty, and declared before the control so that
    // it is destroyed after it.
    Collection coll;
    std::unique_ptr<CXPLControl> control;
    // Kept as a plain pointer to read the items after the control has taken ownership. It is null
    // in the rows without items, whose empty values keep the last loop from using it.
    __XPL_CTRL_LISTITEMS* items = c.items();
    if (c.dropdown) {
      auto* d = new CXPLDropdownList();
      d->m_pItems.reset(items);
      control.reset(d);
    } else {
      auto* l = new CXPLListBox();
      l->m_pItems.reset(items);
      control.reset(l);
    }
    control->SetID(9);
    // A valid size and a binding rule out the general control refusals, leaving the list checks to
    // decide the result.
    control->m_dWidth = control->m_dHeight = 1;
    control->m_strBinding = L"form:/x";
    EXPECT_EQ(c.rc, coll.Finish(*control, [&] { return control->PostParse(&coll.collection); }));
    EXPECT_EQ(c.rc ? std::vector<long>{c.rc} : std::vector<long>{}, coll.Codes());
    // An item's number is its position in the whole list: "", "x", "" becomes "1", "x", "3",
    // because the item with its own value still counts.
    for (size_t i = 0; i < c.values.size(); ++i)
      EXPECT_EQ(items->m_pItems[i]->m_strValue, c.values[i]) << i;
  }
}

TEST(CXPLControls, ControlChecks) {
  struct Case {
    const char* name;
    std::function<CXPLControl*()> make;
    double height;
    long rc;
  };
  const Case kCases[] = {
      {"button needs no binding",   [] { return new CXPLButton(); },    1, 0},
      {"check box needs a binding", [] { return new CXPLCheckBox(); },  1, XPLR_CTRL_NOBINDING},
      {"text field needs a binding", [] { return new CXPLTextField(); }, 1, XPLR_CTRL_NOBINDING},
      {"radio button needs none",   [] { return new CXPLRadio(); },     1, 0},
      {"no height",                 [] { return new CXPLButton(); },    0, XPLR_CTRL_BADSIZE},
      {"negative height",           [] { return new CXPLButton(); },   -1, XPLR_CTRL_BADSIZE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Collection coll;
    std::unique_ptr<CXPLControl> control(c.make());
    // The binding is left empty for every row, so the control's class decides whether that is
    // refused.
    control->SetID(4);
    control->m_dWidth = 1;
    control->m_dHeight = c.height;
    EXPECT_EQ(c.rc, coll.Finish(*control, [&] { return control->PostParse(&coll.collection); }));
    EXPECT_EQ(c.rc ? std::vector<long>{c.rc} : std::vector<long>{}, coll.Codes());
    // A refused control must also stay out of the unit registry; an accepted one is found there
    // under its ID.
    EXPECT_EQ(c.rc == 0, coll.resource.GetUnitRegistry()->AllUnits().count(4) == 1);
  }
}

TEST(CXPLAnnotation, PostParse) {
  struct Case { const char* name; const wchar_t* creator; const wchar_t* date; long rc; };
  const Case kCases[] = {
      {"complete",        L"me", L"2026-12-14", 0},
      {"without creator", L"",   L"2026-12-14", XPLR_ANNOT_NOCREATOR},
      {"without date",    L"me", L"",           XPLR_ANNOT_NODATE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLAnnotation annot;
    annot.m_strCreator = c.creator;
    annot.m_strLastModDate = c.date;
    annot.m_pGalleries = std::make_unique<XPL_ANNOTGALLERIES>();
    EXPECT_EQ(c.rc, annot.PostParse());
    // The attachment gets the annotation as its parent only when the checks pass; after a refusal
    // it still has none.
    EXPECT_EQ(c.rc == 0 ? &annot : nullptr, annot.m_pGalleries->m_attachment.GetParent());
  }
  // The stored signature ID stays 5 throughout; changing the type alone turns the answer from 0 to
  // 5.
  CXPLAnnotation link;
  link.m_pGalleries = std::make_unique<XPL_ANNOTGALLERIES>();
  link.m_pGalleries->m_nSignatureID = 5;
  EXPECT_EQ(0, link.GetSignatureID());  // only stamps carry a signature
  link.m_nType = CXPLAnnotation::kStamp;
  EXPECT_EQ(5, link.GetSignatureID());
}

TEST(CXPLMedia, NeedsItsFile) {
  Collection coll;
  CXPLVideo video;
  video.SetID(3);
  EXPECT_EQ(XPLR_VIDEO_NOFILE,
            coll.Finish(video, [&] { return video.PostParse(&coll.collection); }));
  EXPECT_EQ(std::vector<long>{XPLR_VIDEO_NOFILE}, coll.Codes());
  // Shares the collection with the refused video, whose log entry is still there, so the log is
  // not compared again.
  CXPLAudio audio;
  audio.SetID(4);
  // Naming a file is enough here: the check passes although no such file has been supplied.
  audio.m_file = L"a.mp3";
  EXPECT_EQ(0, coll.Finish(audio, [&] { return audio.PostParse(&coll.collection); }));
  EXPECT_EQ(1u, coll.resource.GetUnitRegistry()->AllUnits().count(4));
}
