// The main entry part's trees (the version pass and the full pass) and the binary signature
// part's tree. A signature covers its pages and anchors one element each, so "RelatedPage"
// and "RelatedAnchor" repeat: a signature over several pages must read back.
#include "engine/interactive/XPLRegisterInteractive.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/page/units/XPLRegisterPageUnits.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/structure/CXPLPagePieceManager.h"

#include <mutex>

using namespace xpl_schema;

namespace {

/// The three root attributes, the same in both passes.
void AddMainAttributes(CXPLParserTrees* trees, CXPLXMLElementParser* root) {
  // With a trees object the attribute comes from the shared Attr helper; with null it is allocated
  // directly. The null case serves the process-wide version tree, which is not built through a
  // CXPLParserTrees instance.
  auto attr = [&](const wchar_t* name) {
    return trees ? Attr(*trees, name, XPL_OCCUR_ONCE)
                 : new CXPLXMLAttributeParser(name, XPL_OCCUR_ONCE);
  };
  // All three attributes are required and write straight into CXPLMainEntry, so whichever root is
  // passed in must be parsed against a main entry object. An attribute added here shows up in both
  // passes.
  CXPLXMLAttributeParser* version = attr(C5XML_MAIN_VERSION);
  version->SetFactory(new CXPLMemberVarFactory<CXPLMainEntry, KTVF_VERSION>(
      &CXPLMainEntry::m_nVersion));
  version->SetDataWriter(new CXPLVersionDataWriter());
  root->AddAttribute(version);
  CXPLXMLAttributeParser* model = attr(C5XML_MAIN_PHYSICALMODEL);
  model->SetFactory(new CXPLMemberVarFactory<CXPLMainEntry, KTVF_PHYSICALMODEL_TYPE>(
      &CXPLMainEntry::m_nPhysicalModel));
  model->SetDataWriter(new CXPLPhysicalModelDataWriter());
  root->AddAttribute(model);
  CXPLXMLAttributeParser* subset = attr(C5XML_MAIN_SUBSETTYPE);
  subset->SetFactory(new CXPLMemberVarFactory<CXPLMainEntry, KTVF_SUBSET>(
      &CXPLMainEntry::m_nSubsetType));
  subset->SetDataWriter(new CXPLSubsetDataWriter());
  root->AddAttribute(subset);
}

// Builds the document information element and returns it without attaching it. It stores through
// CXPLDocBody::m_pDocInfo, so the caller has to hang it under a document body element and nowhere
// else.
CXPLXMLElementParser* DocInfoTree(CXPLParserTrees& trees) {
  using I = CXPLDocInfo;
  CXPLXMLElementParser* info = ObjectElem(trees, C5XML_DOCINFO, XPL_OCCUR_ONCE, kXPLAll,
                                          &CXPLDocBody::m_pDocInfo);
  // The template arguments name the child first and then the parent. They have to agree with the
  // place where the element is attached, here a CXPLDocInfo inside a CXPLDocBody.
  LinkToParent<I, CXPLDocBody>(info);
  PostParse(info, &I::PostParse);
  // Of these plain text fields just the document id is required; title, author, subject and
  // keywords may be missing. The chained calls add siblings under info, not nested levels, as the
  // members of CXPLDocInfo show.
  info->AddChildElem(ValueElem(trees, C5XML_DOCINFO_DOCID, XPL_OCCUR_ONCE, kXPLAll, &I::m_strDocID))
      ->AddChildElem(ValueElem(trees, C5XML_DOCINFO_TITLE, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &I::m_strTitle))
      ->AddChildElem(ValueElem(trees, C5XML_DOCINFO_AUTHOR, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &I::m_strAuthor))
      ->AddChildElem(ValueElem(trees, C5XML_DOCINFO_SUBJECT, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &I::m_strSubject))
      ->AddChildElem(ValueElem(trees, C5XML_DOCINFO_KEYWORDS, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &I::m_strKeywords));

  using C = CXPLDocCreatorInfo;
  // The creator record as a whole is optional, but once the element is present its creator,
  // creation date and version must all be there; the creator id alone may be left out.
  CXPLXMLElementParser* creator = ObjectElem(trees, C5XML_DOCINFO_CREATORINFO,
                                             XPL_OCCUR_OPTIONAL, kXPLAll, &I::m_pCreatorInfo);
  LinkToParent<C, I>(creator);
  creator->AddChildElem(ValueElem(trees, C5XML_DOCINFO_CREATOR, XPL_OCCUR_ONCE, kXPLAll,
                                  &C::m_strCreator))
      ->AddChildElem(ValueElem(trees, C5XML_DOCINFO_CREATIONDATE, XPL_OCCUR_ONCE, kXPLAll,
                               &C::m_strCreationDate))
      ->AddChildElem(ValueElem(trees, C5XML_DOCINFO_INFOVERSION, XPL_OCCUR_ONCE, kXPLAll,
                               &C::m_strVersion))
      ->AddChildElem(ValueElem(trees, C5XML_DOCINFO_CREATORID, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &C::m_strCreatorID));
  info->AddChildElem(creator);
  // This modification date belongs to the document info itself. The modifier record below reads an
  // element of the same name into its own m_strModDate, so the two values stay separate and
  // neither replaces the other.
  info->AddChildElem(ValueElem(trees, C5XML_DOCINFO_MODDATE, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &I::m_strModDate));

  using M = CXPLDocModifierInfo;
  // From12() on this element is the one version condition for the whole modifier record. The
  // children pass kXPLAll because they can be reached only through this parent, so a change of
  // range is needed here and not on each child.
  CXPLXMLElementParser* modifier = ObjectElem(trees, C5XML_DOCINFO_MODIFIERINFO,
                                              XPL_OCCUR_OPTIONAL, From12(), &I::m_pModifierInfo);
  LinkToParent<M, I>(modifier);
  modifier
      ->AddChildElem(ValueElem(trees, C5XML_DOCINFO_MODIFIER, XPL_OCCUR_ONCE, kXPLAll,
                               &M::m_strModifier))
      ->AddChildElem(ValueElem(trees, C5XML_DOCINFO_MODDATE, XPL_OCCUR_ONCE, kXPLAll,
                               &M::m_strModDate))
      ->AddChildElem(ValueElem(trees, C5XML_DOCINFO_INFOVERSION, XPL_OCCUR_ONCE, kXPLAll,
                               &M::m_strVersion))
      ->AddChildElem(ValueElem(trees, C5XML_DOCINFO_MODIFIERID, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &M::m_strModifierID));
  info->AddChildElem(modifier);

  info->AddChildElem(ValueElem(trees, C5XML_DOCINFO_DOCTYPE, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &I::m_strDocType))
      ->AddChildElem(ValueElem(trees, C5XML_DOCINFO_COVER, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &I::m_strCover));
  // Custom entries repeat freely and collect in m_pCustomInfos. Each entry keeps its data in two
  // required attributes, name and value, so an element with just one of them does not meet the
  // tree's rules.
  CXPLXMLElementParser* custom = RecordListElem(trees, C5XML_DOCINFO_CUSTOMINFO, XPL_OCCUR_ANY,
                                                From11(), &I::m_pCustomInfos);
  custom->AddAttribute(ValueAttr(trees, C5XML_DOCINFO_ITEMNAME, XPL_OCCUR_ONCE, kXPLAll,
                                 &__XPL_DOCCUSTOMINFO::m_strName));
  custom->AddAttribute(ValueAttr(trees, C5XML_DOCINFO_ITEMVALUE, XPL_OCCUR_ONCE, kXPLAll,
                                 &__XPL_DOCCUSTOMINFO::m_strValue));
  info->AddChildElem(custom);
  info->AddChildElem(ValueElem(trees, C5XML_DOCINFO_METADATA, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &I::m_strMetadata));
  return info;
}

}  // namespace

// Builds the full-pass tree. The root itself names no target member: its attributes, revision
// tracks and bodies are bound to members of CXPLMainEntry, so that is the object the parse has to
// be given.
CXPLXMLElementParser* XPLBuildMainEntryTree(CXPLParserTrees& trees) {
  CXPLXMLElementParser* root = Elem(trees, C5XML_MAIN_ROOT, XPL_OCCUR_ONCE);
  AddMainAttributes(&trees, root);

  // A main entry may have no revision track at all, but a track that is present needs at least one
  // revision inside it. Zero tracks is therefore valid, while one empty track is not.
  CXPLXMLElementParser* track = ListElem<CXPLRevisionTrack>(
      trees, C5XML_MAIN_REVISIONTRACK, XPL_OCCUR_ANY, kXPLAll, &CXPLMainEntry::m_pRevisionTracks);
  LinkToParent<CXPLRevisionTrack, CXPLMainEntry>(track);
  PostParse(track, &CXPLRevisionTrack::PostParse);
  // Revisions are records in the track's own list, and both numbers are required. For example, a
  // track with three revision elements is meant to end up with three records in m_pRevisions, each
  // holding its sequence number and its revision number.
  CXPLXMLElementParser* revision =
      RecordListElem(trees, C5XML_MAIN_DOCREVISION, XPL_OCCUR_ONEORMORE, kXPLAll,
                     &CXPLRevisionTrack::m_pRevisions);
  revision->AddAttribute(ValueAttr(trees, C5XML_MAIN_PHYSICALSEQNUMBER, XPL_OCCUR_ONCE, kXPLAll,
                                   &__XPL_DOCREVISION::m_nPhysicalSeqNumber));
  revision->AddAttribute(ValueAttr(trees, C5XML_MAIN_REVISIONNUMBER, XPL_OCCUR_ONCE, kXPLAll,
                                   &__XPL_DOCREVISION::m_nRevisionNumber));
  track->AddChildElem(revision);
  root->AddChildElem(track);

  // At least one body is required, and further ones go into the same m_pDocBodies list, so code
  // that reads a main entry has to expect several documents.
  CXPLXMLElementParser* body = ListElem<CXPLDocBody>(trees, C5XML_MAIN_DOCBODY,
                                                     XPL_OCCUR_ONEORMORE, kXPLAll,
                                                     &CXPLMainEntry::m_pDocBodies);
  LinkToParent<CXPLDocBody, CXPLMainEntry>(body);
  // The body's hook is registered with the main entry as its parent type, unlike the hooks of the
  // track and the document info, which are registered for the object alone. Keep this variant as
  // long as CXPLDocBody::PostParse takes the parent.
  PostParseWithParent<CXPLDocBody, CXPLMainEntry, CXPLMainEntry>(body, &CXPLDocBody::PostParse);
  body->AddChildElem(ValueElem(trees, C5XML_MAIN_DOCROOT, XPL_OCCUR_ONCE, kXPLAll,
                               &CXPLDocBody::m_strDocRoot));
  body->AddChildElem(DocInfoTree(trees));
  root->AddChildElem(body);
  return root;
}

// Builds the tree of a binary signature part. As in the main entry tree the root has no target
// member of its own; the fields below it are bound to CXPLBinarySignData, whose PostParse is
// registered on the root.
CXPLXMLElementParser* XPLBuildBinSignatureTree(CXPLParserTrees& trees) {
  using D = CXPLBinarySignData;
  CXPLXMLElementParser* root = Elem(trees, C5XML_SEC_ROOT, XPL_OCCUR_ONCE);
  PostParse(root, &D::PostParse);
  root->AddAttribute(Attr(trees, C5XML_ID, XPL_OCCUR_ONCE));  // required, not kept
  // Digest method and signature method are read with the same keyword table and enumeration, so a
  // keyword added for one is accepted for the other as well. The certification type has a separate
  // table. These six children are all required.
  root->AddChildElem(TextAs<CXPLKeywordDataWriter<XEK_ALGORITHM_TYPE>>(
                         trees, C5XML_SEC_DIGESTMETHOD, XPL_OCCUR_ONCE, kXPLAll,
                         &D::m_nDigestMethod, XPLKeywords_XEK_ALGORITHM_TYPE))
      ->AddChildElem(ValueElem(trees, C5XML_SEC_DIGESTVALUE, XPL_OCCUR_ONCE, kXPLAll,
                               &D::m_strDigestValue))
      ->AddChildElem(TextAs<CXPLKeywordDataWriter<XEK_ALGORITHM_TYPE>>(
          trees, C5XML_SEC_SIGNATUREMETHOD, XPL_OCCUR_ONCE, kXPLAll, &D::m_nSignatureMethod,
          XPLKeywords_XEK_ALGORITHM_TYPE))
      ->AddChildElem(ValueElem(trees, C5XML_SEC_SIGNATUREVALUE, XPL_OCCUR_ONCE, kXPLAll,
                               &D::m_strSignatureValue))
      ->AddChildElem(TextAs<CXPLKeywordDataWriter<XEK_BINARYSIGNDATA_TYPE>>(
          trees, C5XML_SEC_CERTIFICATIONTYPE, XPL_OCCUR_ONCE, kXPLAll, &D::m_nCertType,
          XPLKeywords_XEK_BINARYSIGNDATA_TYPE))
      ->AddChildElem(ValueElem(trees, C5XML_SEC_CERTIFICATIONDATA, XPL_OCCUR_ONCE, kXPLAll,
                               &D::m_strCertificationData));
  // The list object hangs off m_pRelList and the whole element is optional, so readers must allow
  // for a signature without one. Pages and anchors go to separate lists: page, anchor, page gives
  // two entries in m_pPages and one in m_pAnchors, and the order between the two kinds is not
  // kept.
  CXPLXMLElementParser* related =
      ObjectElem(trees, C5XML_SEC_RELATEDLIST, XPL_OCCUR_OPTIONAL, kXPLAll, &D::m_pRelList);
  related->AddChildElem(ValueListElem(trees, C5XML_SEC_RELATEDPAGE, XPL_OCCUR_ANY, kXPLAll,
                                      &CXPLBinarySignRelList::m_pPages));
  related->AddChildElem(ValueListElem(trees, C5XML_SEC_RELATEDANCHOR, XPL_OCCUR_ANY, kXPLAll,
                                      &CXPLBinarySignRelList::m_pAnchors));
  root->AddChildElem(related);
  root->AddChildElem(
      ValueElem(trees, C5XML_SEC_EXTDATA, XPL_OCCUR_OPTIONAL, kXPLAll, &D::m_strExtData));
  return root;
}

void XPLRegisterSchemaTrees() {
  // The function can be called from several places or threads: one call runs the body, and
  // concurrent callers wait until it has finished, so they return with the builders in place.
  // Running the body twice would add the root attributes to the version tree a second time.
  static std::once_flag once;
  std::call_once(once, [] {
    // What the trees build is freed and read through these from below.
    XPLRegisterInteractive();
    XPLRegisterPageUnits();
    XPLRegisterPagePieceManager();
    // The process-wide version tree gets its attributes before any parse can use it.
    AddMainAttributes(nullptr, CXPLParserTrees::GetMainEntryVersionParserTree());
    // Only the addresses of the builders are handed over here; no tree is built at this point. A
    // new part kind needs its own XPL_TREE_ key and builder in this list.
    CXPLParserTrees::SetTreeBuilder(XPL_TREE_MAINENTRY, &XPLBuildMainEntryTree);
    CXPLParserTrees::SetTreeBuilder(XPL_TREE_BINSIGNATURE, &XPLBuildBinSignatureTree);
    CXPLParserTrees::SetTreeBuilder(XPL_TREE_DOCUMENT, &XPLBuildDocumentTree);
    CXPLParserTrees::SetTreeBuilder(XPL_TREE_PAGE, &XPLBuildPageTree);
    CXPLParserTrees::SetTreeBuilder(XPL_TREE_RESOURCE, &XPLBuildResourceTree);
    CXPLParserTrees::SetTreeBuilder(XPL_TREE_FORMS, &XPLBuildFormsTree);
    CXPLParserTrees::SetTreeBuilder(XPL_TREE_STRUCTUREROOT, &XPLBuildStructureRootTree);
    CXPLParserTrees::SetTreeBuilder(XPL_TREE_STYLETABLE, &XPLBuildStyleTableTree);
    CXPLParserTrees::SetTreeBuilder(XPL_TREE_SIGNATURES, &XPLBuildSignaturesTree);
  });
}
