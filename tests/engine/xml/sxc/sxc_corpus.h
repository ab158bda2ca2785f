// Generated SXC test material: a schema with sequence, choice and all groups, optional and
// typed attributes and mixed content, and documents that fit it, made from fixed seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sxctest {

/// The schema in the text form of CBinarySchemaWriter::FromText. Roots: Doc and Box.
extern const char* const kSchemaText;
/// kSchemaText compiled to ".bsg" bytes.
std::string SchemaBytes();
/// A document of about targetBytes (at least one item) whose text, numbers and layout come
/// from the seed. Typed values are in the form the expansion writes and element-only content
/// has no white space, so the expanded text is canonically equal to it; with schemaOrder the
/// attributes also keep the schema's order, and the expansion is the same bytes.
std::string MakeDocument(uint32_t seed, size_t targetBytes, bool schemaOrder = false);

}  // namespace sxctest
