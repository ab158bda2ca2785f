// The font, embedded font cluster and image file cluster editors.
#include "engine/editing/CXPLFontEditors.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLContainerFileEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/XPLUnitWriting.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/font/CXPLEmbeddedFontCluster.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/resource/CXPLImageFileCluster.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/parse/C5XMLNames.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <memory>
#include <vector>

namespace {

// "BaseLoc" of a cluster, relative to the part being written.
long WriteClusterLocation(IEosXMLSAXWriter* writer, const CXPLBaseUnit* cluster,
                          const CUnicodeString& location, long unitSite, long locSite) {
  // A failed id attribute passes its own code through DKSiteCode with unitSite; a failed "BaseLoc"
  // returns locSite alone, so the two steps can be told apart.
  if (!writer) return DKR_INVALIDARG;
  long rc = XPLWriteUnitIDAttribute(writer, cluster);
  if (rc != 0) return DKSiteCode(rc, unitSite);
  // AbsToRelLoc rewrites its argument, so it gets a copy. The cluster's own location has to stay
  // as it is, because SaveEFC and the move use it to find the file in the package.
  CUnicodeString relative = location;
  writer->AbsToRelLoc(relative);
  return xpl_write::Attribute(writer, C5XML_BASELOC, relative) == 0 ? 0 : locSite;
}

// Start, value and end of one attribute, any failure the site's code.
template <typename V>
long FontAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value, long site) {
  return xpl_write::Attribute(writer, name, value) == 0 ? 0 : site;
}

// Text goes through TextAttribute, numbers and flags through Attribute by way of FontAttribute.
// Both drop the writer's own code, so each call needs a site code of its own to show which
// attribute failed.
long FontTextAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const CUnicodeString& text,
                       long site) {
  return xpl_write::TextAttribute(writer, name, text.GetBuffer()) == 0 ? 0 : site;
}

// A cluster's file into the target under the new folder: the bytes in memory when given,
// else the file read from the source package. location takes the new place on success.
long CopyClusterFile(CXPLBaseUnit* cluster, CUnicodeString& location, const unsigned char* data,
                     long long length, const __XPLPAGEMOVEPARAM& param,
                     const __XPLPAGEMOVEVAR& var) {
  // Counts as success: with no location or no target context there is no file to copy, and the
  // caller goes on to change the ids.
  if (location.IsEmpty() || !param.m_pTargetContext) return 0;
  CUnicodeString moved;
  // length only has a meaning together with data; without bytes it is passed as 0 and the file is
  // read through the cluster's parser context, which at this point must still be the source's.
  long rc = XPLCopyFileForMove(cluster->GetParserContext(), location, data, data ? length : 0,
                               param, var, moved);
  if (rc != 0) return rc;
  location = moved;
  return 0;
}

}  // namespace

// ---- Font

CXPLFont* CXPLFontUnitEditor::Font() const { return static_cast<CXPLFont*>(GetTarget()); }

// The casts matter because the class has several bases and the result is a void pointer: each
// interface sits at its own address inside the object, and a plain "this" would be read through
// the wrong table of virtual functions.
void* CXPLFontUnitEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKFontEditor) return static_cast<IXEKFontEditor*>(this);
  if (id == XEK_IID_IXEKBaseUnitEditor) return static_cast<IXEKBaseUnitEditor*>(this);
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

// The base setter does the storing; the notice goes out only when it accepted the name, so
// listeners are not told of a change that did not happen.
long CXPLFontUnitEditor::SetFontName(const wchar_t* name) {
  long rc = CXPLFontEditor::SetFontName(name);
  if (rc == 0) OnChange();
  return rc;
}

// Null is stored as an empty name, which Write then leaves out. The field is set here directly and
// not by a base setter, so the modified mark has to be set here as well.
long CXPLFontUnitEditor::SetFamilyName(const wchar_t* name) {
  Font()->m_strFamilyName = name ? name : L"";
  SetModified(true);
  OnChange();
  return 0;
}

// The result of the base setter is not looked at: this returns 0 for every value. A value of 0
// makes Write leave the attribute out, and SetWeight works the same way.
long CXPLFontUnitEditor::SetItalic(int italic) {
  CXPLFontEditor::SetItalic(italic);
  OnChange();
  return 0;
}

long CXPLFontUnitEditor::SetWeight(int weight) {
  CXPLFontEditor::SetWeight(weight);
  OnChange();
  return 0;
}

// Any value is stored unchecked, but Write has names for 0, 2, 3 and 4 only. A font set to 1, for
// example, is written without an encoding attribute.
long CXPLFontUnitEditor::SetEncoding(DK_FONT_ENCODING_TYPE encoding) {
  Font()->m_nEncoding = encoding;
  SetModified(true);
  OnChange();
  return 0;
}

// Works in three steps: give the font embedded information if it has none, choose a file location
// if it has none, then hand the bytes to that information. Nothing is written to the package here;
// OnDepChange at the end makes the resource part's flush do it.
long CXPLFontUnitEditor::SetEmbeddedFontData(const __DKFILEINFO& file) {
  CXPLFont* font = Font();
  if (!font->m_pEmbeddedFont) {
    long rc = ConvertToEmbeddedFont();
    if (rc != 0) return rc;
    OnChange();
  }
  __XPL_EMBEDDEDFONTINFO* info = font->m_pEmbeddedFont.get();
  // Either sign is enough: m_pCluster is the cluster object itself, m_nBaseRef the id that refers
  // to one. The data of such a font sits in the cluster's file, which other fonts may use too.
  if (info->m_pCluster || info->m_fileEx.m_nBaseRef != 0) return XPLR_FOED_DATA_CLUSTER;
  CXPLParserContext* context = font->GetParserContext();
  // A location that is already set is kept, so new data for the same font goes to the same file.
  // Without bytes or a road map no location is made up.
  if (info->m_strFontFile.IsEmpty() && file.data && file.length > 0 && context &&
      context->RoadMap()) {
    // The part's "BaseLoc" may be relative to the part: the file goes under the folder it
    // names, made absolute.
    const CXPLSingleResource* part = nullptr;
    // Climbs from the font's parent to the nearest resource part, however many levels lie between.
    // A font outside a part gets no location here.
    for (CXPLObject* at = font->GetParent(); at && !part; at = at->GetParent())
      part = dynamic_cast<const CXPLSingleResource*>(at);
    if (part) {
      // The font's id becomes part of the file name, so two fonts of one part do not get the same
      // name: id 12 is passed as "12".
      CUnicodeString id;
      id.Format(L"%ld", font->GetID());
      CUnicodeString location;
      if (context->RoadMap()->GenerateNewFontResFileLoc(
              XPLResBaseLoc(*part), CUnicodeString(file.name), id, location) == 0)
        info->m_strFontFile = location;
    }
  }
  const long rc = info->SetFontData(context, file);
  if (rc != 0) return DKSiteCode(rc, XPLR_FOED_DATA);
  // The data is only in memory: the part's flush must know to store it.
  OnDepChange();
  return 0;
}

bool CXPLFontUnitEditor::SetForceEmbedded(bool force) {
  CXPLFont* font = Font();
  // A font that is embedded already needs no mark, so the flag and the context are left untouched
  // and the call still reports true.
  if (font->IsEmbedded()) return true;
  font->m_bForceEmbedded = force;
  if (force) {
    if (CXPLParserContext* context = font->GetParserContext()) context->SetFontDownload(true);
  }
  return true;
}

// The cluster font is changed first because that step can refuse. Only after it succeeded do the
// part's mark, the width table and the change notice follow, so a refused code leaves the width
// table matching the cluster.
long CXPLFontUnitEditor::ReplaceCharCode(unsigned long oldCode, unsigned long newCode) {
  CXPLFont* font = Font();
  if (!font->IsEmbeddedFontCluster()) return XPLR_FOED_REPLACE_NOTCLUSTER;
  CXPLEmbeddedFontCluster* cluster = font->m_pEmbeddedFont->m_pCluster;
  // The code maps can only be changed through the full cluster editor; any other editor object, or
  // none, ends the call before anything was touched.
  auto* editor = dynamic_cast<CXPLEmbeddedFontClusterUnitEditor*>(cluster->GetEditorObj());
  if (!editor) return DKR_OUTOFMEMORY;
  long rc = editor->ReplaceCharCode(font->m_pEmbeddedFont->m_fileEx.m_nIndex, oldCode, newCode);
  if (rc != 0) return DKSiteCode(rc, XPLR_FOED_REPLACE);
  OnDepChange();
  // The width table is looked up by character code as well, so it has to follow the cluster font
  // or the new code would have no width.
  if (font->m_pWidthTable) font->m_pWidthTable->ReplaceCharCode(oldCode, newCode);
  OnChange();
  return 0;
}

// Expects the chain font, unit collection, resource part. When a link is missing or of another
// type, as for a font not yet placed in a document, the call does nothing.
void CXPLFontUnitEditor::OnDepChange() {
  CXPLObject* list = Font()->GetParent();
  CXPLObject* part = list && list->GetObjType() == XPL_OBJ_BASEUNITCOLLECTION ? list->GetParent()
                                                                               : nullptr;
  if (!part || part->GetObjType() != XPL_OBJ_RESOURCE) return;
  if (auto* editor = dynamic_cast<CXPLSingleResourceFullEditor*>(part->GetEditorObj()))
    editor->SetDependencyChanged(Font());
}

// The steps depend on their order: files are copied while the font still has the source's context,
// then the font leaves the source's engine, then ids and context change, and last it joins the
// engine of its new context. A failed file copy returns before the font is unregistered.
long CXPLFontUnitEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                         const __XPLPAGEMOVEVAR& var) {
  CXPLFont* font = Font();
  CXPLParserContext* target = param.m_pTargetContext;
  if (__XPL_EMBEDDEDFONTINFO* info = font->m_pEmbeddedFont.get()) {
    // 0 means the font refers to no cluster and must stay 0; any other id is looked up in the
    // target's numbering.
    if (info->m_fileEx.m_nBaseRef != 0)
      info->m_fileEx.m_nBaseRef = param.GetNewID(info->m_fileEx.m_nBaseRef);
    if (!info->m_strFontFile.IsEmpty() && target) {
      // Font data set in memory goes as it is; stored data is read from the source package.
      const bool held = info->m_pData && info->m_nDataSize;
      CUnicodeString moved;
      long rc = XPLCopyFileForMove(font->GetParserContext(), info->m_strFontFile,
                                   held ? info->m_pData.get() : nullptr,
                                   held ? static_cast<long long>(info->m_nDataSize) : 0, param,
                                   var, moved);
      if (rc != 0) return rc;
      info->m_strFontFile = moved;
    }
  }
  // The engine a font is registered with must be the one of its context, which the font
  // leaves it at its end.
  if (CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(font->GetParserContext()))
    engine->UnRegisterFont(font);
  // Done while the font is registered nowhere, so that no engine holds it under an id it no longer
  // has. Ids of 0 or less are left alone.
  if (font->GetID() > 0) font->SetID(param.CollectID(font->GetID()));
  long rc = CXPLEditorObject::DoChangeForMove(param, var);
  // The context is asked for again because the base call may have given the font another one. This
  // also runs when the base call failed, so the font is not left without an engine; its code is
  // returned afterwards.
  if (CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(font->GetParserContext()))
    engine->RegisterFont(font);
  return rc;
}

// The attributes have to come before the embedded font, width table and descriptor, since an XML
// element takes attributes only in its start tag. Values that are 0 or empty are left out; the
// name is the one that must be there.
long CXPLFontUnitEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLFont* font = Font();
  long rc = XPLWriteUnitIDAttribute(writer, font);
  if (rc != 0) return DKSiteCode(rc, XPLR_FOED_WRITE_UNIT);
  if (font->m_strFontName.IsEmpty()) return XPLR_FOED_NONAME;
  if ((rc = FontTextAttribute(writer, C5XML_FONT_FONTNAME, font->m_strFontName,
                              XPLR_FOED_WRITE_NAME)) != 0)
    return rc;
  if (!font->m_strFamilyName.IsEmpty() &&
      (rc = FontTextAttribute(writer, C5XML_FONT_FAMILYNAME, font->m_strFamilyName,
                              XPLR_FOED_WRITE_FAMILY)) != 0)
    return rc;
  if (font->m_nItalic != 0 &&
      (rc = FontAttribute(writer, C5XML_FONT_ITALIC, font->m_nItalic, XPLR_FOED_WRITE_ITALIC)) != 0)
    return rc;
  if (font->m_nWeight != 0 &&
      (rc = FontAttribute(writer, C5XML_FONT_WEIGHT, font->m_nWeight, XPLR_FOED_WRITE_WEIGHT)) != 0)
    return rc;
  // Only false is written; a font without the attribute is a Unicode text font.
  if (!font->m_bUnicodeText &&
      (rc = FontAttribute(writer, C5XML_FONT_UNICODETEXT, false, XPLR_FOED_WRITE_UNICODE)) != 0)
    return rc;
  // Encoding and descriptor are left out for subset 1 and for versions up to 0x100; from 0x101 on
  // the other subsets get them.
  if (subset != 1 && version > 0x100) {
    struct Row {
      DK_FONT_ENCODING_TYPE encoding;
      const wchar_t* name;
      long site;
    };
    static const Row kEncodings[] = {
        {0, L"Symbol", XPLR_FOED_WRITE_SYMBOL},
        {2, L"ShiftJIS", XPLR_FOED_WRITE_SHIFTJIS},
        {3, L"PRC", XPLR_FOED_WRITE_PRC},
        {4, L"Big5", XPLR_FOED_WRITE_BIG5},
    };
    // At most one row matches, as the encodings in the table differ. A value without a row passes
    // through the loop and writes nothing.
    for (const Row& row : kEncodings) {
      if (row.encoding != font->m_nEncoding) continue;
      if (xpl_write::TextAttribute(writer, C5XML_FONT_ENCODING, row.name) != 0) return row.site;
    }
  }
  // Subset 1 refuses a font without embedded information; for the other subsets the font is simply
  // written without that element.
  if (!font->m_pEmbeddedFont) {
    if (subset == 1) return XPLR_FOED_WRITE_NOTEMBEDDED;
  } else if ((rc = WriteEmbedded(writer)) != 0) {
    return rc;
  }
  if (CXPLFontWidthTable* widths = font->m_pWidthTable.get()) {
    if ((rc = writer->WriteStartElement(C5XML_FONT_WIDTHTABLE)) != 0)
      return DKSiteCode(rc, XPLR_FOED_WRITE_WIDTHSTART);
    if ((rc = widths->Write(writer, subset, version)) != 0)
      return DKSiteCode(rc, XPLR_FOED_WRITE_WIDTHS);
    if ((rc = writer->WriteEndElement(C5XML_FONT_WIDTHTABLE)) != 0)
      return DKSiteCode(rc, XPLR_FOED_WRITE_WIDTHEND);
  }
  if (subset != 1 && version > 0x100 && font->m_pDescriptor) {
    const XPL_FONTDESCRIPTOR& d = *font->m_pDescriptor;
    if ((rc = writer->WriteStartElement(C5XML_FONT_DESCRIPTOR)) != 0)
      return DKSiteCode(rc, XPLR_FOED_WRITE_DESCRIPTOR);
    if ((rc = FontAttribute(writer, C5XML_FONT_FIXEDPITCH, d.m_bFixedPitch,
                            XPLR_FOED_WRITE_FIXEDPITCH)) != 0)
      return rc;
    if ((rc = FontAttribute(writer, C5XML_FONT_SERIF, d.m_bSerif, XPLR_FOED_WRITE_SERIF)) != 0)
      return rc;
    // The italic flag needs version 0x102: a 0x101 file gets only the fixed pitch and serif
    // attributes, and an upright font gets no italic attribute in any version.
    if (version >= 0x102 && d.m_bItalic &&
        (rc = FontAttribute(writer, C5XML_FONT_ITALIC, true, XPLR_FOED_WRITE_DESCITALIC)) != 0)
      return rc;
    if ((rc = writer->WriteEndElement(C5XML_FONT_DESCRIPTOR)) != 0)
      return DKSiteCode(rc, XPLR_FOED_WRITE_DESCEND);
  }
  return 0;
}

// Called by Write only when m_pEmbeddedFont is set, which is why it is used without a check.
// Writes the base font's description first, then either a file location or a reference into a
// cluster, never both.
long CXPLFontUnitEditor::WriteEmbedded(IEosXMLSAXWriter* writer) {
  CXPLFont* font = Font();
  const __XPL_EMBEDDEDFONTINFO& info = *font->m_pEmbeddedFont;
  const __XPL_EMBEDDEDFONTBASEINFO& base = info.m_base;
  long rc = writer->WriteStartElement(C5XML_FONT_EMBEDDEDFONT);
  if (rc != 0) return DKSiteCode(rc, XPLR_FOED_WRITE_EMBEDDED);
  if ((rc = writer->WriteStartElement(C5XML_FONT_BASE)) != 0)
    return DKSiteCode(rc, XPLR_FOED_WRITE_BASE);
  // The base name cannot be left out, so a base without its own name takes the font's.
  const CUnicodeString& baseName =
      base.m_strFontName.IsEmpty() ? font->m_strFontName : base.m_strFontName;
  if ((rc = FontTextAttribute(writer, C5XML_FONT_FONTNAME, baseName, XPLR_FOED_WRITE_BASENAME)) !=
      0)
    return rc;
  if (!base.m_strFamilyName.IsEmpty() &&
      (rc = FontTextAttribute(writer, C5XML_FONT_FAMILYNAME, base.m_strFamilyName,
                              XPLR_FOED_WRITE_BASEFAMILY)) != 0)
    return rc;
  if (base.m_nItalic != 0 && (rc = FontAttribute(writer, C5XML_FONT_ITALIC, base.m_nItalic,
                                                 XPLR_FOED_WRITE_BASEITALIC)) != 0)
    return rc;
  if (base.m_nWeight != 0 && (rc = FontAttribute(writer, C5XML_FONT_WEIGHT, base.m_nWeight,
                                                 XPLR_FOED_WRITE_BASEWEIGHT)) != 0)
    return rc;
  if ((rc = writer->WriteEndElement(C5XML_FONT_BASE)) != 0)
    return DKSiteCode(rc, XPLR_FOED_WRITE_BASEEND);
  const bool inCluster = info.m_pCluster || info.m_fileEx.m_nBaseRef != 0;
  if (!inCluster) {
    if (info.m_strFontFile.IsEmpty()) return XPLR_FOED_WRITE_NOFILE;
    CUnicodeString location = info.m_strFontFile;
    writer->AbsToRelLoc(location);
    if (xpl_write::Element(writer, C5XML_FONT_FONTFILE, location) != 0)
      return XPLR_FOED_WRITE_FONTFILE;
  } else {
    // A cluster object alone is not enough: the element stores its id and the font's place in it.
    // Places count from 1, as in CXPLEmbeddedFontCluster::GetFont, so 0 means none was given.
    if (info.m_fileEx.m_nBaseRef == 0 || info.m_fileEx.m_nIndex < 1) return XPLR_FOED_WRITE_NOFILE;
    if ((rc = writer->WriteStartElement(C5XML_FONT_FONTFILEEX)) != 0)
      return DKSiteCode(rc, XPLR_FOED_WRITE_FILEEX);
    if ((rc = FontAttribute(writer, C5XML_FONT_BASEREF, info.m_fileEx.m_nBaseRef,
                            XPLR_FOED_WRITE_FILEEXREF)) != 0)
      return rc;
    if ((rc = FontAttribute(writer, C5XML_FONT_INDEX, info.m_fileEx.m_nIndex,
                            XPLR_FOED_WRITE_FILEEXINDEX)) != 0)
      return rc;
    if ((rc = writer->WriteEndElement(C5XML_FONT_FONTFILEEX)) != 0)
      return DKSiteCode(rc, XPLR_FOED_WRITE_FILEEXEND);
  }
  if ((rc = writer->WriteEndElement(C5XML_FONT_EMBEDDEDFONT)) != 0)
    return DKSiteCode(rc, XPLR_FOED_WRITE_EMBEDDEDEND);
  return 0;
}

// ---- Clusters

void* CXPLEmbeddedFontClusterUnitEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKBaseUnitEditor) return static_cast<IXEKBaseUnitEditor*>(this);
  return CXPLEmbeddedFontClusterEditor::QueryInterface(id);
}

void* CXPLImageFileClusterEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKBaseUnitEditor) return static_cast<IXEKBaseUnitEditor*>(this);
  return CXPLEditorObject::QueryInterface(id);
}

long CXPLEmbeddedFontClusterUnitEditor::ReplaceCharCode(int index, unsigned long oldCode,
                                                        unsigned long newCode) {
  auto* cluster = static_cast<CXPLEmbeddedFontCluster*>(GetTarget());
  // Equal codes are checked only after the lookup, so a wrong index is reported even when there
  // would be nothing to replace.
  CXPLEFCFont* font = cluster->GetFont(index);
  if (!font) return XPLR_EFCED_REPLACE_INDEX;
  if (oldCode == newCode) return 0;
  if (!font->ReplaceCharCode(oldCode, newCode)) return XPLR_EFCED_REPLACE_REFUSED;
  // Tells the resource flush that the file no longer matches the fonts. SaveEFC does not reset it;
  // that is left to ClearClusterChanged.
  m_bClusterChanged = true;
  return 0;
}

long CXPLEmbeddedFontClusterUnitEditor::SaveEFC() {
  auto* cluster = static_cast<CXPLEmbeddedFontCluster*>(GetTarget());
  const int count = cluster->FontCount();  // reads the file once
  if (count < 1) return 0;
  // The cluster's fonts hold their own code maps, which ReplaceCharCode changed: the file is
  // built again from them rather than from what was read.
  CXSLEmbeddedFontCluster file;
  std::vector<DK_EFCGLYPHPAIR> pairs;
  // The fonts are added in the order of their places, one data block and one map each, because
  // font units refer to a cluster font by its place.
  for (int i = 1; i <= count; ++i) {
    const CXPLEFCFont* font = cluster->GetFont(i);
    // One font without data stops the whole save. The stored file is replaced only further down,
    // so it still holds that font.
    if (!font || !font->Data() || font->Size() == 0) return XPLR_EFCED_SAVE_WRITE;
    pairs.clear();
    for (unsigned k = 0; k < font->GetCharCodeCount(); ++k) {
      DK_EFCGLYPHPAIR pair;
      // Each code is paired with the glyph the font now gives for it, so a replaced code is
      // written with its new value.
      pair.code = static_cast<uint32_t>(font->GetCharCode(k));
      pair.glyph = static_cast<uint32_t>(font->GetGlyphIndex(pair.code));
      pairs.push_back(pair);
    }
    DK_EFCFONTDATA block;
    block.data = font->Data();
    block.length = font->Size();
    DK_EFCCMAP map;
    map.pairs = pairs.data();
    map.count = static_cast<uint32_t>(pairs.size());
    uint32_t blockIndex = 0, mapIndex = 0, number = 0;
    if (file.AddFontData(block, blockIndex) != 0 || file.AddCMap(map, mapIndex) != 0 ||
        file.AddFont(blockIndex, mapIndex, number) != 0)
      return XPLR_EFCED_SAVE_WRITE;
  }
  // The stream is released through Destroy and not by delete, which is why the pointer carries its
  // own deleter.
  std::unique_ptr<CEosDynamicMemoryStream, void (*)(CEosDynamicMemoryStream*)> stream(
      new (std::nothrow) CEosDynamicMemoryStream(),
      [](CEosDynamicMemoryStream* s) { s->Destroy(); });
  if (!stream) return XPLR_EFCED_SAVE_STREAM;
  long rc = file.Save(stream.get());  // opens and closes the stream
  if (rc != 0) return DKSiteCode(rc, XPLR_EFCED_SAVE_WRITE);
  CXPLParserContext* context = cluster->GetParserContext();
  if (!context) return XPLR_EFCED_SAVE_STORE;
  // Reached only when the complete file was built in memory, so an error while building does not
  // touch the stored one.
  rc = context->ReplaceFile(cluster->m_strBaseLoc, stream.get(), DK_DECORATION_ZLIB);
  if (rc != 0) return DKSiteCode(rc, XPLR_EFCED_SAVE_STORE);
  OnSaveToContainer();
  return 0;
}

long CXPLEmbeddedFontClusterUnitEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION) {
  auto* cluster = static_cast<CXPLEmbeddedFontCluster*>(GetTarget());
  return WriteClusterLocation(writer, cluster, cluster->m_strBaseLoc, XPLR_EFCED_WRITE_UNIT,
                              XPLR_EFCED_WRITE_BASELOC);
}

long CXPLEmbeddedFontClusterUnitEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                                        const __XPLPAGEMOVEVAR& var) {
  auto* cluster = static_cast<CXPLEmbeddedFontCluster*>(GetTarget());
  // No bytes are passed, so the file comes from the source package. It is copied before the id
  // changes: a failed copy leaves the cluster's id and location as they were.
  long rc = CopyClusterFile(cluster, cluster->m_strBaseLoc, nullptr, 0, param, var);
  if (rc != 0) return rc;
  if (cluster->GetID() > 0) cluster->SetID(param.CollectID(cluster->GetID()));
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLImageFileClusterEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                                 const __XPLPAGEMOVEVAR& var) {
  auto* cluster = static_cast<CXPLImageFileCluster*>(GetTarget());
  // An image cluster may hold its bytes in memory, and those win over the stored file; a null
  // pointer makes the copy read the package instead.
  long rc = CopyClusterFile(cluster, cluster->m_strBaseLoc, cluster->m_pData.get(),
                            cluster->m_nLength, param, var);
  if (rc != 0) return rc;
  if (cluster->GetID() > 0) cluster->SetID(param.CollectID(cluster->GetID()));
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLImageFileClusterEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION) {
  auto* cluster = static_cast<CXPLImageFileCluster*>(GetTarget());
  return WriteClusterLocation(writer, cluster, cluster->m_strBaseLoc, XPLR_IFCED_WRITE_UNIT,
                              XPLR_IFCED_WRITE_BASELOC);
}
