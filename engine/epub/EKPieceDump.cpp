#include "engine/epub/EKPieceDump.h"

#include "engine/base/DKCodeConvert.h"

#include <cstdio>

namespace {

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
      for (long i = 0; i < n->itemCount; ++i) {
        if (i) out += ' ';
        out += Fmt("%g:", static_cast<double>(n->items[i].type), 0).substr(0) +
               Fmt("%g,%g", n->items[i].pos.x, n->items[i].pos.y);
      }
      out += "]";
    }
  } else if (p.content) {
    char buf[96] = "";
    switch (p.type) {
      case EK_PIECE_BREAK:
        std::snprintf(buf, sizeof buf, " clear=%ld",
                      static_cast<const __EKHTMLBRINFO*>(p.content)->clear);
        break;
      case EK_PIECE_TABLE: {
        auto* t = static_cast<const __EKHTMLTABLEINFO*>(p.content);
        std::snprintf(buf, sizeof buf, " border=%d:%g padding=%d:%g frame=%ld rules=%ld",
                      t->border.unit, t->border.value, t->cellPadding.unit, t->cellPadding.value,
                      t->frame, t->rules);
        break;
      }
      case EK_PIECE_TABLEPART: {
        auto* c = static_cast<const __EKHTMLCELLINFO*>(p.content);
        std::snprintf(buf, sizeof buf, " colspan=%ld rowspan=%ld", c->colspan, c->rowspan);
        break;
      }
      case EK_PIECE_FRAMESET: {
        auto* f = static_cast<const __EKHTMLFRAMESETINFO*>(p.content);
        std::snprintf(buf, sizeof buf, " cols=%zu rows=%zu", f->cols.size(), f->rows.size());
        break;
      }
      case EK_PIECE_FRAME: {
        auto* f = static_cast<const __EKHTMLFRAMEINFO*>(p.content);
        std::snprintf(buf, sizeof buf, " scrolling=%ld page=%s", f->scrolling,
                      f->page ? "yes" : "no");
        break;
      }
      default: break;
    }
    out += buf;
  }
  return out;
}

std::string EKDumpPageData(const __EKHTMLPAGEDATA& data) {
  std::string out;
  if (!data.title.IsEmpty()) out += "title: " + U8(data.title.GetBuffer()) + "\n";
  for (const auto& a : data.anchors) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " -> %ld\n", a.second);
    out += "anchor: " + U8(a.first.GetBuffer()) + buf;
  }
  for (const __EKHTMLPIECE* p : data.pieces) out += EKDumpPiece(*p) + "\n";
  return out;
}
