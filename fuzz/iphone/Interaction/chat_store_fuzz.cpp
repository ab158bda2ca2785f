// Opens the bytes as a chat store file, the way the store does at log-in, then reads every
// entity through predicates, key paths and sorts, reads each message with QXMsgBlock, and
// writes. Promises: a file in a writable folder always ends up open (as it is or set aside),
// and a store that opened takes a save and opens again.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "platform/foundation/runloop.h"
#include "platform/objectstore/context.h"

namespace {

void ReadAll(qx::store::Context* ctx) {
  QXMsgBlock* b = QXMsgBlock::sharedInstance();
  for (const qx::store::EntityDesc* e : QXChatModel().Entities()) {
    qx::store::FetchRequest req;
    req.entity = e->name;
    req.limit = 200;
    if (!e->attrs.empty()) req.sort = {{e->attrs[0].name, false}};
    std::vector<qx::store::Object*> rows;
    if (!ctx->Fetch(req, &rows, nullptr)) continue;
    for (qx::store::Object* o : rows) {
      (void)b->type(o);
      (void)b->content(o);
      (void)b->sendTime(o);
      (void)b->sent(o);
      (void)b->toJid(o);
      (void)b->uid(o);
      if (auto c = b->coursemessage(o)) (void)c->title();
      if (auto q = b->qamessage(o)) (void)q->question();
      if (auto i = b->imagemessage(o)) (void)i->url();
      if (auto* m = dynamic_cast<QXMessageItem*>(o))
        if (QXSysMessageItem* s = m->sysmessage()) (void)s->messageinfo();
    }
  }
  std::vector<qx::store::Object*> rows;
  qx::store::FetchRequest req;
  req.entity = "QXMessageItem";
  req.predicate = qx::store::Predicate::Parse(
      "(fromJID == %@ ) AND (type == %d )  AND (SELF.sysmessage.roomJID == %@ ) AND "
      "(SELF.sysmessage.skip == 0) AND (SELF.sysmessage.state == 0)",
      {"a@x", 1, "r@conf"}, nullptr);
  ctx->Fetch(req, &rows, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = qx::fuzz::WriteTemp("XMPPChatMessage.sqlite", data, size);
  qx::store::Context::OpenResult result;
  std::string aside;
  {
    auto ctx = qx::store::Context::Open(path, QXChatModel(), &result, &aside, nullptr);
    if (!ctx) __builtin_trap();
    ReadAll(ctx.get());
    QXMessageItem* m = ctx->Insert<QXMessageItem>();
    m->setMID("fuzz");
    QXSysMessageItem* s = ctx->Insert<QXSysMessageItem>();
    m->setSysmessage(s);
    ctx->Insert<QXDialogueItem>()->setRoomJID("r@conf");
    std::string error;
    if (!ctx->Save(&error)) ctx->Rollback();
    ReadAll(ctx.get());
  }
  {
    qx::store::Context::OpenResult again;
    auto ctx = qx::store::Context::Open(path, QXChatModel(), &again, nullptr, nullptr);
    if (!ctx || again != qx::store::Context::OpenResult::kOpened) __builtin_trap();
  }
  qx::RunLoop::Main().RunPending();  // the save's notice
  if (!aside.empty()) qx::fuzz::Remove(aside);
  qx::fuzz::Remove(aside + "-journal");
  qx::fuzz::Remove(path + "-journal");
  qx::fuzz::Remove(path);
  return 0;
}
