// ktvfdump: what a reader sees of a KTVF package: its version and subset, its documents with
// their information, pages (each parsed as a reader would fetch it), outline titles and
// extension parts; with --verify, every message the document check gives; with --anim, each
// page's time line: its segments, and each animation's targets, trigger, time range and
// operations with their timing texts; with --actions, the actions of the document, its pages,
// outline entries and resource units: event, region areas and each operation's record (never
// carried out); with --annots, the resource units' annotations; with --functions, the
// resource parts' document functions: name, arguments, status and expressions (never run);
// with --forms, the document's forms and control styles, and the value each bound control of
// the resource parts reads through its binding.
//
//   ktvfdump [--revision N] [--verify] [--anim] [--actions] [--annots] [--functions] [--forms]
//            FILE
//
// Exit status: 0 read, 1 the package or a document did not open, 2 usage.
#include "engine/base/DKFile.h"
#include "engine/base/DKValueText.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/interactive/CXPLForms.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/page/units/CXPLPageContent.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A null pointer or a failed conversion gives an empty string, so callers can pass optional texts
// straight to printf. The bytes are copied into the result before the local string goes out of
// scope.
std::string Utf8(const wchar_t* text) {
  if (!text) return {};
  CUnicodeString copy(text);
  const char* bytes = copy.ToMultiByte(1);
  return bytes ? bytes : "";
}

// Hands a possibly null buffer to the overload above, which turns it into an empty string.
std::string Utf8(const CUnicodeString& text) { return Utf8(text.GetBufferOrNull()); }

// Matches exact values, not bits: a combination such as 1 | 2 = 3 prints "?", and so does the 0
// that main presets before asking for the version.
const char* SubsetName(KTVF_SUBSET subset) {
  switch (subset) {
    case 1: return "A";
    case 2: return "P";
    case 4: return "I";
    case 8: return "M";
    case 16: return "Full";
    default: return "?";
  }
}

// Prints the children of elem, not elem itself, so the root's own title does not appear. "%*s"
// with an empty string pads by depth * 2 columns: a child at depth 2 gets 4 extra spaces. A parent
// is printed before its children.
void DumpOutline(const CXPLOutlineElem* elem, int depth) {
  if (!elem) return;
  for (const auto& child : elem->m_pChildren) {
    std::printf("  outline: %*s%s%s\n", depth * 2, "", Utf8(child->m_strTitle).c_str(),
                child->m_bExpanded ? "" : " (collapsed)");
    DumpOutline(child.get(), depth + 1);
  }
}

std::string Clock(const DK_CLOCKTIME& t) {
  CUnicodeString text;
  ClockTime2Str(t, text);
  return Utf8(text);
}

// A zero time that is not indefinite counts as not given, so an explicit zero in the package is
// left out of the dump as well.
bool Given(const DK_CLOCKTIME& t) { return t.indefinite || t.time != 0; }

const char* TriggerName(DK_ANIMTRIGGER_TYPE trigger) {
  switch (trigger) {
    case 1: return "Click";
    case 2: return "Sequence";
    case 3: return "Parallel";
    default: return "none";
  }
}

/// One operation: its kind and what it animates, its values and the timing given.
void DumpOperation(const CXPLBaseAnimationOp* op) {
  // The kind indexes this table directly, so its order must follow the values of GetAnimOpType.
  // Values outside 0 to 3 print "?".
  static const char* const kKinds[] = {"simple", "set", "motion", "colour"};
  const int kind = op->GetAnimOpType();
  std::printf("      %s", kind >= 0 && kind <= 3 ? kKinds[kind] : "?");
  // This test and the motion test below are independent, so an operation that belongs to both
  // classes prints both parts.
  if (const auto* attr = dynamic_cast<const CXPLAttrAnimationOp*>(op))
    std::printf(" \"%s\"", Utf8(attr->m_strAttrName).c_str());
  if (const auto* motion = dynamic_cast<const CXPLMotionAnimationOp*>(op)) {
    static const char* const kRotate[] = {"?", "Auto", "AutoReverse", "Fixed"};
    const int rotate = motion->m_nRotate;
    std::printf(" path \"%s\" rotate %s", Utf8(motion->m_strPath).c_str(),
                rotate >= 1 && rotate <= 3 ? kRotate[rotate] : "?");
    // The value of m_dOrigin is shown for "Fixed" (3) alone. Slot 0 of kRotate is a filler that
    // lets the values 1 to 3 index the table directly.
    if (rotate == 3) std::printf(" %g", motion->m_dOrigin);
  }
  // The table holds references to the operation's members, not copies, and is used up before the
  // function returns. A new text value needs just one more row.
  const struct {
    const char* name;
    const CUnicodeString& text;
  } values[] = {{"from", op->m_strFrom}, {"to", op->m_strTo}, {"by", op->m_strBy}};
  for (const auto& v : values)
    if (!v.text.IsEmpty()) std::printf(" %s \"%s\"", v.name, Utf8(v.text).c_str());
  const struct {
    const char* name;
    const DK_CLOCKTIME& time;
  } times[] = {{"begin", op->m_begin}, {"end", op->m_end}, {"dur", op->m_duration},
               {"repeatDur", op->m_repeatDuration}};
  for (const auto& t : times)
    if (Given(t.time)) std::printf(" %s %s", t.name, Clock(t.time).c_str());
  // Follows the same rule as Given: a count of 0 that is not indefinite is treated as absent.
  if (op->m_repeatCount.indefinite || op->m_repeatCount.count != 0) {
    CUnicodeString count;
    RepeatCount2Str(op->m_repeatCount, count);
    std::printf(" repeat %s", Utf8(count).c_str());
  }
  if (op->m_nFill == 1) std::printf(" fill Freeze");
  if (op->m_nAdditive == 1) std::printf(" additive Sum");
  if (op->m_nAccumulate == 1) std::printf(" accumulate Sum");
  std::printf("\n");
}

/// A time line as a reader's renderer meets it: segments, then animations with their range.
void DumpTimeLine(CXPLTimeLine* line) {
  // The line must come from a page that was adopted and then parsed, as DumpDocument does. The
  // segment count is read once, for both the heading and the loop.
  const unsigned segments = line->GetSegmentCount();
  std::printf("    time line: %u animations, %u segments\n", line->GetAnimationCount(),
              segments);
  for (unsigned i = 0; i < segments; ++i) {
    __XEK_TIMELINESEGINFO info;
    // A segment whose information cannot be read is skipped, but the others keep their index, so a
    // gap in the numbers shows which one it was.
    if (line->GetSegmentInfo(i, info) != 0) continue;
    // The segment record keeps the end time and its indefinite flag apart. They are put together
    // here so that Clock can format them like other times.
    DK_CLOCKTIME end;
    end.time = info.end;
    end.indefinite = info.endIndefinite;
    std::printf("    segment %u: starts %s, ends at %s\n", i,
                info.startsOnClick ? "on a click" : "by itself", Clock(end).c_str());
  }
  for (unsigned i = 0; i < line->GetAnimationCount(); ++i) {
    CXPLAnimation* animation = line->GetAnimationByIndex(i);
    if (!animation) continue;
    std::printf("    animation %u: %s, targets", i, TriggerName(animation->GetTrigger()));
    for (unsigned k = 0; k < animation->GetRefIDCount(); ++k)
      std::printf(" %ld", animation->GetRefIDByIndex(k));
    // Both records are read only when the call returns 0. Otherwise the animation is reported as
    // animating nothing, and its operations are still listed below.
    __DK_ANIMRENDERINFO from, to;
    if (line->GetAnimationTimeRange(animation, from, to) == 0) {
      std::printf(", from segment %u at %s to segment %u at %s\n", from.segment,
                  Clock(from.time).c_str(), to.segment, Clock(to.time).c_str());
    } else {
      std::printf(", animates nothing\n");
    }
    for (unsigned k = 0; k < animation->GetAnimationOpCount(); ++k)
      if (const CXPLBaseAnimationOp* op = animation->GetAnimationOpByIndex(k)) DumpOperation(op);
  }
}

/// One operation as a caller reads it: its type and what its record (or getters) hand out.
void DumpActionOp(const CXPLActionOp* op, const char* indent) {
  // The action type indexes this table, so the order must follow the XPL_ACTION_ values. Slot 0
  // serves types outside 1 to 9.
  static const char* const kTypes[] = {"?",     "Goto",  "GotoR", "Launch", "URI",
                                       "Sound", "Movie", "Submit", "Reset", "RunScript"};
  const int type = op->GetActionType();
  std::printf("%s%s", indent, type >= 1 && type <= 9 ? kTypes[type] : kTypes[0]);
  long rc = 0;
  // Shared by Goto and GotoR, which both carry a destination. A nonzero code replaces the kind
  // with "?" and the code, while the remaining fields are printed either way. For example, code 0
  // with type 1 prints "kind 1".
  auto dest = [](const __XEK_GOTOACTIONDATA& d, long code) {
    if (code == 0) std::printf(" kind %d", d.destType);
    else std::printf(" kind ? (%ld)", code);
    std::printf(" page %u id %d left %g top %g right %g bottom %g zoom %g", d.pageNum, d.pageID,
                d.left, d.top, d.right, d.bottom, d.zoom);
    if (d.anchorName) std::printf(" anchor \"%s\"", Utf8(d.anchorName).c_str());
  };
  switch (type) {
    case XPL_ACTION_GOTO: {
      __XEK_GOTOACTIONDATA d;
      rc = op->GetActionData(&d);
      dest(d, rc);
      break;
    }
    case XPL_ACTION_GOTOR: {
      // make_unique value-initializes the record and keeps it off the stack. The Launch and URI
      // cases do the same.
      auto d = std::make_unique<__XEK_GOTORACTIONDATA>();
      rc = op->GetActionData(d.get());
      std::printf(" file \"%s\"%s", Utf8(d->file).c_str(), d->newWindow ? " new window" : "");
      dest(d->dest, rc);
      break;
    }
    case XPL_ACTION_LAUNCH: {
      auto d = std::make_unique<__XEK_LAUNCHACTIONDATA>();
      op->GetActionData(d.get());
      std::printf(" os %d file \"%s\" parameters \"%s\"", d->osType, Utf8(d->file).c_str(),
                  Utf8(d->parameters).c_str());
      break;
    }
    case XPL_ACTION_URI: {
      auto d = std::make_unique<__XEK_URIACTIONDATA>();
      op->GetActionData(d.get());
      std::printf(" \"%s\" base \"%s\"", Utf8(d->uri).c_str(), Utf8(d->base).c_str());
      break;
    }
    case XPL_ACTION_SOUND: {
      // The type code checked by the switch is what justifies the static_cast. Sound values come
      // from the object's getters instead of a data record, and "(missing)" marks a unit id for
      // which GetSound returns null.
      const auto* sound = static_cast<const CXPLSoundActionOp*>(op);
      std::printf(" unit %ld%s volume %d%s%s", sound->m_nResourceID,
                  sound->GetSound() ? "" : " (missing)", sound->GetVolume(),
                  sound->GetSynchronous() ? " synchronous" : "",
                  sound->GetRepeat() ? " repeat" : "");
      break;
    }
    case XPL_ACTION_MOVIE: {
      const auto* movie = static_cast<const CXPLMovieActionOp*>(op);
      std::printf(" video %ld operator %d", movie->GetVideoID(), movie->GetOperator());
      break;
    }
    case XPL_ACTION_RUNSCRIPT: {
      __XEK_RUNSCRIPTACTIONDATA d;
      op->GetActionData(&d);
      // The record gives the script's id, but whether that script was found shows only in the
      // object, so both are read.
      const auto* run = static_cast<const CXPLRunScriptActionOp*>(op);
      std::printf(" script %d%s%s", d.scriptID, run->m_pScript ? "" : " (missing)",
                  d.refresh ? " refresh" : "");
      break;
    }
    // Submit, Reset and unknown types have no case of their own. They print just the name chosen
    // above and the newline below.
    default:
      break;
  }
  std::printf("\n");
}

// Null is accepted and prints nothing, so callers can pass an optional actions object without a
// test. Both GetActionCount and GetActionOpCount bound their loops, so an empty list prints only
// its heading.
void DumpActions(const char* owner, const CXPLActions* actions) {
  if (!actions) return;
  std::printf("  actions of %s: highlight %d, %u actions\n", owner, actions->GetHighlightMode(),
              actions->GetActionCount());
  for (unsigned i = 0; i < actions->GetActionCount(); ++i) {
    const auto* action = static_cast<const CXPLAction*>(actions->GetActionByIndex(i));
    std::printf("    action %u: event %d", i, action->GetEvent());
    for (unsigned a = 0; a < action->GetRegionAreaCount(); ++a) {
      const IXEKRegionArea* area = action->GetRegionAreaByIndex(a);
      __DK_POS start;
      // A nonzero result means that the area has no starting point to show. It is still listed, so
      // the number of areas in the line matches the action's.
      if (area->GetStartPos(start) == 0)
        std::printf(", area from %g %g, %u segments", start.x, start.y, area->GetAreaOpCount());
      else
        std::printf(", area without segments");
    }
    std::printf("\n");
    for (unsigned k = 0; k < action->GetActionOpCount(); ++k)
      DumpActionOp(static_cast<const CXPLActionOp*>(action->GetActionOpByIndex(k)), "      ");
  }
}

// Walks the tree in the same order as DumpOutline and likewise leaves out the root element itself.
// The title is repeated in the owner text because these lines stand apart from the outline
// listing.
void DumpOutlineActions(const CXPLOutlineElem* elem) {
  if (!elem) return;
  for (const auto& child : elem->m_pChildren) {
    const std::string owner = "outline \"" + Utf8(child->m_strTitle) + "\"";
    DumpActions(owner.c_str(), child->GetXPLActions());
    DumpOutlineActions(child.get());
  }
}

void DumpAnnotation(long unit, const CXPLAnnotation* annot) {
  std::printf("  annotation of unit %ld: type %d by \"%s\" at \"%s\"", unit, annot->GetType(),
              Utf8(annot->GetCreator()).c_str(), Utf8(annot->GetLastModDate()).c_str());
  // Pairs the getters with their labels so that only flags that are on are printed, in this fixed
  // order.
  const struct {
    bool on;
    const char* name;
  } flags[] = {{annot->GetInvisible(), "invisible"}, {annot->GetPrint(), "print"},
               {annot->GetNoZoom(), "no-zoom"}, {annot->GetNoRotate(), "no-rotate"},
               {annot->GetReadOnly(), "read-only"}};
  for (const auto& f : flags)
    if (f.on) std::printf(" %s", f.name);
  if (annot->GetRemark()) std::printf(" remark \"%s\"", Utf8(annot->GetRemark()).c_str());
  // An id of 0 is treated as no signature and left out.
  if (annot->GetSignatureID()) std::printf(" signature %ld", annot->GetSignatureID());
  std::vector<CUnicodeString> locs;
  annot->GetReferendedLocs(locs);
  for (const CUnicodeString& loc : locs) std::printf(" attachment \"%s\"", Utf8(loc).c_str());
  std::printf("\n");
}

/// The actions and annotations of the units of every resource part, by unit id.
void DumpUnitInteractive(CXPLResourceCollection* resources, bool actions, bool annots) {
  if (!resources) return;
  // Goes through the resource parts by index and then through the registry of each. An entry pairs
  // the unit's id (first) with its object (second).
  for (unsigned i = 0; i < resources->GetResourceCount(); ++i) {
    CXPLSingleResource* part = resources->GetResourceByIndex(i);
    for (const auto& entry : part->GetUnitRegistry()->AllUnits()) {
      // The registry holds units of several kinds. The cast picks out graphic units, the ones
      // asked here for actions and annotations, and skips the rest.
      const auto* unit = dynamic_cast<const CXPLGraphicUnit*>(entry.second);
      if (!unit) continue;
      if (actions && unit->GetActionsObj()) {
        const std::string owner = "unit " + std::to_string(entry.first);
        DumpActions(owner.c_str(), unit->GetActionsObj());
      }
      // Independent of the test above: a unit with both prints its actions first and its
      // annotation after them.
      if (annots && unit->GetAnnotationObj()) DumpAnnotation(entry.first, unit->GetAnnotationObj());
    }
  }
}

/// The document functions of every resource part, by unit id: 0 as status when usable.
void DumpFunctions(CXPLResourceCollection* resources) {
  if (!resources) return;
  for (unsigned i = 0; i < resources->GetResourceCount(); ++i) {
    CXPLSingleResource* part = resources->GetResourceByIndex(i);
    for (const auto& entry : part->GetUnitRegistry()->AllUnits()) {
      const auto* f = dynamic_cast<const CXPLFunction*>(entry.second);
      if (!f) continue;
      CUnicodeString args, locals;
      // Arguments and local variables are both optional. A missing array leaves its text empty,
      // and an empty text is shown as "-".
      if (f->m_pDomain) Array2Str(*f->m_pDomain, args);
      if (f->m_pLocalVars) Array2Str(*f->m_pLocalVars, locals);
      std::printf("  function %ld \"%s\": args %s locals %s status %ld\n", entry.first,
                  Utf8(f->m_strName).c_str(), args.IsEmpty() ? "-" : Utf8(args).c_str(),
                  locals.IsEmpty() ? "-" : Utf8(locals).c_str(), f->GetStatus());
      // A missing expression still prints a line with nothing but its indent, so the position of a
      // line matches the index in m_pRanges.
      for (const auto& expression : f->m_pRanges) {
        CUnicodeString text;
        if (expression) Array2Str(*expression, text);
        std::printf("    %s\n", Utf8(text).c_str());
      }
    }
  }
}

/// The forms by list position, then each bound control of the resource parts by unit id with
/// the value its binding reads (or the code of why none).
void DumpForms(CXPLDocument* document) {
  // Without a forms object there is nothing to resolve bindings through, so the function ends
  // before it looks at the controls.
  auto* forms = static_cast<CXPLForms*>(document->GetFormsObject());
  if (!forms) {
    std::printf("  forms: none\n");
    return;
  }
  std::printf("  forms %s: %u forms, %u control styles\n", Utf8(forms->m_strLocation).c_str(),
              forms->GetFormCount(), forms->GetControlStyleCount());
  for (unsigned i = 0; i < forms->GetFormCount(); ++i) {
    CXPLForm* form = forms->GetFormByIndex(i);
    // The location is shown only when the data object exists, so "-" tells a form without usable
    // data from one whose file was read.
    auto loc = [](const CXPLFormData* data, const CXPLContainerFile& file) {
      return data ? Utf8(file.GetLocation()) : std::string("-");
    };
    std::printf("  form %u \"%s\" id %ld: data %s default %s\n", i, Utf8(form->GetName()).c_str(),
                form->GetID(), loc(form->GetFormDataObj(), form->m_formData).c_str(),
                loc(form->GetDefaultFormDataObj(), form->m_defaultFormData).c_str());
  }
  for (unsigned i = 0; i < forms->GetControlStyleCount(); ++i) {
    CXPLControlStyle* style = forms->GetControlStyleByIndex(i);
    // Looks the style up by its own name and compares pointers. If two styles share a name, the
    // lookup can return just one of them, and the other is marked "(not by name)".
    std::printf("  control style %u \"%s\"%s\n", i, Utf8(style->m_strName).c_str(),
                forms->GetControlStyleByName(style->GetName()) == style ? "" : " (not by name)");
  }
  CXPLResourceCollection* resources = document->GetResourceCollection();
  // The loop condition tests resources first, so a document without a collection simply prints no
  // bindings.
  for (unsigned i = 0; resources && i < resources->GetResourceCount(); ++i) {
    for (const auto& entry : resources->GetResourceByIndex(i)->GetUnitRegistry()->AllUnits()) {
      const auto* control = dynamic_cast<const CXPLControl*>(entry.second);
      // Units that are not controls and controls without a binding are passed over, since there is
      // no value to read for them.
      if (!control || control->m_strBinding.IsEmpty()) continue;
      const wchar_t* value = nullptr;
      // The value is printed only when rc is 0. On failure the code is shown in its place and the
      // loop goes on with the next control.
      long rc = forms->GetBindingValue(control->m_strBinding.GetBuffer(), value);
      std::printf("  binding of unit %ld \"%s\": ", entry.first,
                  Utf8(control->m_strBinding).c_str());
      if (rc == 0) std::printf("\"%s\"\n", Utf8(value).c_str());
      else std::printf("error %ld\n", rc);
    }
  }
}

/// false when the document does not open.
struct Options {
  // One switch for each optional section, off by default. --verify is not among them because main
  // runs that check itself, after DumpDocument.
  bool anim = false, actions = false, annots = false, functions = false, forms = false;
};

bool DumpDocument(IXEKKTVFFile* file, int index, const Options& options) {
  const bool anim = options.anim;
  // The information is fetched before the document is opened, so the heading line appears even
  // when OpenDoc fails. Without information the id prints as "-" and the title as empty.
  CXPLDocInfo* info = file->GetDocInfoByIndex(index);
  std::printf("document %d: id %s title \"%s\"\n", index,
              info ? Utf8(info->m_strDocID).c_str() : "-",
              info ? Utf8(info->m_strTitle).c_str() : "");
  IXEKDoc* doc = nullptr;
  long rc = file->OpenDoc(doc, index);
  if (rc != 0) {
    std::printf("  error %ld\n", rc);
    return false;
  }
  auto* document = static_cast<CXPLDocument*>(doc);
  __DK_BOX box;
  // The number 0 lies outside the page loop below, which runs from 1 to the page count. The line
  // is left out when no box is returned.
  if (doc->GetPageBox(0, box) == 0)
    std::printf("  page box %g %g %g %g\n", box.x0, box.y0, box.x1, box.y1);
  std::printf("  pages %u\n", doc->GetPageCount());
  for (unsigned n = 1; n <= doc->GetPageCount(); ++n) {
    IXEKPage* page = doc->GetPage(n);
    const CUnicodeString* loc = document->GetPageLoc(n);
    std::printf("  page %u: %s %s\n", n, loc ? Utf8(*loc).c_str() : "-",
                page ? "ok" : "unreadable");
    // The time line's references are the page's content, bound to its resources as the
    // page renderer binds them.
    if (auto* read = anim || options.actions ? dynamic_cast<CXPLPage*>(page) : nullptr) {
      // The conditional operator binds more loosely than ||, so read is non-null only when --anim
      // or --actions was given and the page is a CXPLPage. A plain dump therefore skips adopting
      // and parsing here.
      CXPLResource* resources = document->GetPageResources(n);
      read->Adopt(document, n, resources ? resources : document->GetResourceCollection());
      // Adopt must come first, so that parsing can resolve references through the resources just
      // bound. A page that fails here prints neither time line nor actions, but its own line is
      // already out.
      if (read->Parse(XPL_PAGE_PARSED_RESOURCES) == 0) {
        if (anim && read->GetTimeLine()) DumpTimeLine(read->GetTimeLine());
        if (options.actions) {
          const std::string owner = "page " + std::to_string(n);
          DumpActions(owner.c_str(), read->m_pActions.get());
        }
      }
    }
    // Comes after the time line and the actions have been printed, because both belong to the
    // page.
    if (page) doc->ReleasePage(page);
  }
  if (CXPLResourceCollection* resources = document->GetResourceCollection()) {
    for (unsigned i = 0; i < resources->GetResourceCount(); ++i) {
      CXPLSingleResource* part = resources->GetResourceByIndex(i);
      std::printf("  resource %s: base %s, %zu units\n", Utf8(part->m_strLocation).c_str(),
                  Utf8(part->m_strBaseLoc).c_str(), part->GetUnitRegistry()->AllUnits().size());
    }
  }
  for (unsigned i = 0; i < document->GetTemplatePageCount(); ++i) {
    // Only the result of the call is reported. The object it hands out is not used further.
    CXPLObject* tpl = nullptr;
    std::printf("  template page %u: %s\n", i,
                document->GetTemplatePageByIndex(i, tpl) == 0 ? "ok" : "unreadable");
  }
  DumpOutline(document->GetOutlines(), 0);
  // The document's actions come first, then those of the outline. Actions of pages were printed
  // with their pages, and those of units follow below.
  if (options.actions) {
    DumpActions("the document", document->m_pActions.get());
    DumpOutlineActions(document->GetOutlines());
  }
  if (options.actions || options.annots)
    DumpUnitInteractive(document->GetResourceCollection(), options.actions, options.annots);
  if (options.functions) DumpFunctions(document->GetResourceCollection());
  if (options.forms) DumpForms(document);
  for (unsigned i = 0; i < doc->GetExtensionPartCount(); ++i) {
    __DK_EXTENSION_PART part;
    // The id, name and version are printed whatever the result, and rc decides just between the
    // data length and the error code. The part is freed in both cases.
    rc = doc->GetExtensionPartByIndex(i, part);
    std::printf("  extension %u: id %s name %s version %s", i, Utf8(part.partID).c_str(),
                Utf8(part.name).c_str(), Utf8(part.version).c_str());
    if (rc == 0) std::printf(" data %d bytes\n", part.data.length);
    else std::printf(" error %ld\n", rc);
    doc->FreeExtensionPart(part);
  }
  // Last step, because the outline, resources and forms printed above are reached through the
  // document.
  file->CloseDoc(doc);
  return true;
}

// Works on the document's index rather than an open document, so main can call it even when
// DumpDocument returned false.
void DumpVerify(IXEKKTVFFile* file, int index) {
  __XEK_VERIFYRESULT* results = nullptr;
  unsigned count = 0;
  long rc = file->VerifyDoc(index, results, count);
  // A nonzero code does not end the function: messages that came with it are still printed, and
  // the results are freed in either case. As count starts at 0, the loop does nothing if none were
  // filled in.
  if (rc != 0) std::printf("  verify error %ld\n", rc);
  for (unsigned i = 0; i < count; ++i) {
    static const char* const kLevels[] = {"?", "warning", "error", "fatal"};
    // Levels outside 1 to 3 map to slot 0, so the table is not read past its end.
    int level = results[i].level >= 1 && results[i].level <= 3 ? results[i].level : 0;
    std::printf("  %s %ld %s\n", kLevels[level], results[i].code, Utf8(results[i].message).c_str());
  }
  file->FreeVerifyResult(results, count);
}

int Usage() {
  std::fprintf(stderr, "usage: ktvfdump [--revision N] [--verify] [--anim] [--actions] [--annots] "
                       "[--functions] [--forms] FILE\n");
  return 2;
}

// The default face names map to the system's DejaVu and WenQuanYi files; a face whose file
// is not installed is left out, and text falls back as it would without it.
void RegisterDefaultFaces() {
  static const struct {
    const wchar_t* face;
    const char* path;
  } kFaces[] = {
      {L"Arial", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {L"SimSun", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"},
  };
  for (const auto& f : kFaces) {
    // access returns 0 when the process may read the file, so an unreadable file is skipped just
    // like one that is not there.
    if (access(f.path, R_OK) != 0) continue;
    CUnicodeString path(f.path, 1);
    XEK_RegisterFontFaceName(f.face, path.GetBuffer());
  }
}

}  // namespace

int main(int argc, char** argv) {
  int revision = 0;
  bool verify = false;
  Options options;
  const char* path = nullptr;
  // Options and the file name may come in any order. A second file name, an unknown option, or
  // --revision without a value after it reaches the last branch and prints the usage text.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--revision") == 0 && i + 1 < argc) {
      revision = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--verify") == 0) {
      verify = true;
    } else if (std::strcmp(argv[i], "--anim") == 0) {
      options.anim = true;
    } else if (std::strcmp(argv[i], "--actions") == 0) {
      options.actions = true;
    } else if (std::strcmp(argv[i], "--annots") == 0) {
      options.annots = true;
    } else if (std::strcmp(argv[i], "--functions") == 0) {
      options.functions = true;
    } else if (std::strcmp(argv[i], "--forms") == 0) {
      options.forms = true;
    } else if (!path && argv[i][0] != '-') {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  if (!path) return Usage();

  // The engine's folders are private ones: nothing is read from the current folder.
  wchar_t system[4096];
  // The size is passed in characters, not bytes: the division by the element size gives 4096.
  if (DKGetTempFilePath(sizeof(system) / sizeof(system[0]), system) <= 0) return 1;
  CUnicodeString resources, working;
  if (!DKCreateTempDirectory(system, L"ktvfdump-res", resources) ||
      !DKCreateTempDirectory(system, L"ktvfdump-work", working)) {
    std::fprintf(stderr, "ktvfdump: no temporary folder\n");
    return 1;
  }
  int status = 0;
  // The hooks are added before XEK_Initialize, so they take part in the start of the engine.
  XEKAddStartHook(DKOutputSystemStartHook());
  XEKAddStartHook(MPEngineStartHook());
  XEKAddStartHook(XPLTextStartHook());
  XEKAddStartHook(XPLFontStartHook());
  if (XEK_Initialize(resources.GetBuffer(), working.GetBuffer()) != 0) {
    std::fprintf(stderr, "ktvfdump: the engine did not start\n");
    status = 1;
  } else {
    // Faces and forms are registered once the engine runs and before the package is opened, so
    // they are in place when documents load.
    RegisterDefaultFaces();
    XPLRegisterForms();
    IXEKKTVFFile* file = nullptr;
    XEK_CreateKTVFFile(file);
    CUnicodeString widePath(path, 1);
    // Without a file object the open call is skipped, and a nonzero code leads to the same error
    // branch as a failed open.
    long rc = file ? file->Open(widePath.GetBuffer(), revision) : 8;
    if (rc != 0) {
      std::printf("error %ld\n", rc);
      status = 1;
    } else {
      KTVF_VERSION version = 0;
      KTVF_SUBSET subset = 0;
      int revisions = 0, documents = 0;
      file->GetFileVersion(version, subset);
      file->GetMaxPhysicalSeqNum(revisions);
      file->GetDocumentCount(documents);
      // The high byte is the major version and the low byte the minor one: 0x0102 prints as 1.2.
      std::printf("file: version %u.%u subset %s revisions %d documents %d\n", version >> 8,
                  version & 0xff, SubsetName(subset), revisions, documents);
      for (int i = 0; i < documents; ++i) {
        // One document that does not open sets the exit status to 1 but does not stop the loop, so
        // the remaining documents are still dumped.
        if (!DumpDocument(file, i, options)) status = 1;
        if (verify) DumpVerify(file, i);
      }
    }
    // The file goes before the engine that created it, whether or not it was opened successfully.
    XEK_DestroyKTVFFile(file);
    XEK_Destroy();
  }
  // Both folders were created by this run and are deleted after the engine has shut down, also
  // when it failed to start.
  SafeDeleteDirectory(resources.GetBuffer());
  SafeDeleteDirectory(working.GetBuffer());
  return status;
}
