/*
 * Renders a single piece, or a whole page's data, as UTF-8 text without changing either. The page
 * form writes the title, then the anchors, then one line per piece by calling the piece form. A
 * piece line starts with fixed numeric fields, and what follows depends on which accessor returns
 * a record: text-like content is tried first, then a graph, then the attribute records. Wide
 * strings pass through U8 and coordinates through Fmt.
 */
#include "engine/epub/EKPieceDump.h"

#include "engine/base/DKCodeConvert.h"

#include <cstdio>

namespace {

// Each wchar_t is passed on as one code point of its own. A null string gives an empty result, the
// same as an empty one.
std::string U8(const wchar_t* s) {
  std::string out;
  for (; s && *s; ++s) DKAppendUTF8(out, static_cast<uint32_t>(*s));
  return out;
}

std::string Fmt(const char* format, double a, double b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

}  // namespace

std::string EKDumpPiece(const __EKHTMLPIECE& p) {
  char head[128];
  // A piece without a style prints style=-1, so the field is there in either case.
  std::snprintf(head, sizeof head, "%ld type=%ld tag=%ld flags=0x%lx para=%ld style=%ld",
                p.elementIndex, static_cast<long>(p.type), p.tagType, p.flags, p.paragraphIndex,
                p.style ? p.style->id : -1L);
  std::string out = head;
  if (const __EKHTMLCONTENT* c = p.Content()) {
    if (!c->text.IsEmpty()) out += " text=\"" + U8(c->text.GetBuffer()) + "\"";
    if (c->image) {
      char id[32];
      std::snprintf(id, sizeof id, " id=%ld", c->image->imageId);
      out += " image=" + U8(c->image->path.GetBuffer()) + id;
    }
    if (c->link) {
      char t[32];
      std::snprintf(t, sizeof t, " target=%ld", c->link->targetKind);
      out += " link=" + U8(c->link->href.GetBuffer()) + t;
      if (!c->link->anchor.IsEmpty()) out += " anchor=" + U8(c->link->anchor.GetBuffer());
    }
  } else if (const __EKGRAPHCONTENT* g = p.Graph()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " shapes=%zu images=%zu", g->nodes.size(), g->images.size());
    out += buf;
    if (g->viewBox) {
      out += " viewBox=" + Fmt("%g,%g", g->viewBox->box.x0, g->viewBox->box.y0) +
             Fmt(",%g,%g", g->viewBox->box.x1, g->viewBox->box.y1);
    }
    for (const std::unique_ptr<__EKGRAPHNODE>& n : g->nodes) {
      out += " [";
      // Each item is its type, a colon and its point: type 0 at 10,20 and type 1 at 30,40 give "
      // [0:10,20 1:30,40]".
      for (long i = 0; i < n->itemCount; ++i) {
        if (i) out += ' ';
        // Fmt passes two doubles whatever the format; "%g:" uses the first and printf ignores the
        // other.
        out += Fmt("%g:", static_cast<double>(n->items[i].type), 0).substr(0) +
               Fmt("%g,%g", n->items[i].pos.x, n->items[i].pos.y);
      }
      out += "]";
    }
  } else if (p.HasContent()) {
    // Starts empty, so a record that matches no branch below adds nothing and the line ends after
    // the fixed fields.
    char buf[96] = "";
    if (const auto* b = p.ContentAs<__EKHTMLBRINFO>()) {
      std::snprintf(buf, sizeof buf, " clear=%ld", b->clear);
    } else if (const auto* t = p.ContentAs<__EKHTMLTABLEINFO>()) {
      std::snprintf(buf, sizeof buf, " border=%d:%g padding=%d:%g frame=%ld rules=%ld",
                    t->border.unit, t->border.value, t->cellPadding.unit, t->cellPadding.value,
                    t->frame, t->rules);
    } else if (const auto* c = p.ContentAs<__EKHTMLCELLINFO>()) {
      std::snprintf(buf, sizeof buf, " colspan=%ld rowspan=%ld", c->colspan, c->rowspan);
    } else if (const auto* f = p.ContentAs<__EKHTMLFRAMESETINFO>()) {
      std::snprintf(buf, sizeof buf, " cols=%zu rows=%zu", f->cols.size(), f->rows.size());
    } else if (const auto* fr = p.ContentAs<__EKHTMLFRAMEINFO>()) {
      std::snprintf(buf, sizeof buf, " scrolling=%ld page=%s", fr->scrolling,
                    fr->page ? "yes" : "no");
    }
    out += buf;
  }
  return out;
}

std::string EKDumpPageData(const __EKHTMLPAGEDATA& data) {
  std::string out;
  if (!data.title.IsEmpty()) out += "title: " + U8(data.title.GetBuffer()) + "\n";
  // Anchors come out in the map's key order, not in the order the document has them.
  for (const auto& a : data.anchors) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " -> %ld\n", a.second);
    out += "anchor: " + U8(a.first.GetBuffer()) + buf;
  }
  for (const std::unique_ptr<__EKHTMLPIECE>& p : data.pieces) out += EKDumpPiece(*p) + "\n";
  return out;
}
