// The model objects keep their parser context but sit a layer below it; they reach its logger
// through here.
#include "engine/model/base/CXPLObject.h"
#include "engine/xml/parse/CXPLParserContext.h"

CXPLParserLogger* XPLContextLogger(CXPLParserContext* context) {
  return context ? &context->Logger() : nullptr;
}
