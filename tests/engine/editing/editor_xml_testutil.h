// Writing one editor's element into text: the editor fills an element the helper opens, as the
// resource and page writers do.
#pragma once
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "tests/engine/editing/package_testutil.h"

#include <functional>
#include <memory>
#include <string>

namespace edit_test {

/// The element's text (without the declaration) and the fill's result in rc.
inline std::string ElementXML(const wchar_t* element,
                              const std::function<long(IEosXMLSAXWriter*)>& fill, long* rc,
                              const wchar_t* location = L"/Doc_0/Res/Res_1.xml") {
  auto* stream = new CEosDynamicMemoryStream();
  {
    std::unique_ptr<IEosXMLSAXWriter> writer(
        IEosXMLSAXWriter::CreateXMLSAXWriter(stream, CUnicodeString(location)));
    XMLSAXDocumentParam param;
    param.noBOM = 1;
    param.noDeclaration = 1;
    writer->WriteStartDocument(&param);
    writer->WriteStartElement(element);
    *rc = fill(writer.get());
    writer->WriteEndElement(element);
    writer->WriteEndDocument();
  }
  std::string out = StreamText(stream);
  stream->Destroy();
  return out;
}

}  // namespace edit_test
