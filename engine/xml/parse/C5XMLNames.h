// The element and attribute names of the part schemas, shared by the parser trees and the
// part writers: every name has its one constant here, so two trees never spell one twice
// (the spelling "CustomInfomation" is the format's).
#pragma once

// Holds the element and attribute names as wide strings, grouped into general object and
// annotation names, form controls, the main entry with document information, and the binary
// signature part. The constants are inline, so all source files that include them share one array
// for each name. XML names are case-sensitive, so a change of a single letter here makes a
// different name for readers and writers alike. Several constants hold the same text under
// different prefixes; changing one does not change the others.
inline constexpr wchar_t C5XML_ID[] = L"ID";
inline constexpr wchar_t C5XML_GRU_NAME[] = L"Name";
inline constexpr wchar_t C5XML_GRU_INVISIBLE[] = L"Invisible";
inline constexpr wchar_t C5XML_GRU_ALPHA[] = L"Alpha";
inline constexpr wchar_t C5XML_GRU_ACTIONS[] = L"Actions";
inline constexpr wchar_t C5XML_GRU_ANNOT[] = L"Annot";
// C5XML_GRU_CUSTOMOBJECT_PROPERTY_TYPE holds the same text, so the string alone does not tell
// which of the two is meant; the parent element has to.
inline constexpr wchar_t C5XML_ANNOT_TYPE[] = L"Type";
inline constexpr wchar_t C5XML_ANNOT_CREATOR[] = L"Creator";
inline constexpr wchar_t C5XML_ANNOT_FLAG[] = L"Flag";
inline constexpr wchar_t C5XML_ANNOT_LASTMODDATE[] = L"LastModDate";
inline constexpr wchar_t C5XML_ANNOT_REMARK[] = L"Remark";
inline constexpr wchar_t C5XML_ANNOT_ASSOCIATE[] = L"Associate";
// The constant's own name has the usual spelling and the value does not, so the value cannot be
// worked out from the name. Putting it right would make a reader pass over the element in files
// already stored.
inline constexpr wchar_t C5XML_ANNOT_CUSTOMINFORMATION[] = L"CustomInfomation";
inline constexpr wchar_t C5XML_ANNOT_GALLERIES[] = L"Galleries";
// The parent appears only in the constant's prefix. The value is the bare name, so a path has to
// be joined from the separate constants.
inline constexpr wchar_t C5XML_ANNOT_GALLERIES_ATTACHMENT[] = L"Attachment";
inline constexpr wchar_t C5XML_ANNOT_GALLERIES_SIGNATURE[] = L"Signature";
inline constexpr wchar_t C5XML_GRU_CUSTOMOBJECT[] = L"CustomObject";
inline constexpr wchar_t C5XML_GRU_CUSTOMOBJECT_APPNAME[] = L"AppName";
inline constexpr wchar_t C5XML_GRU_CUSTOMOBJECT_APPVERSION[] = L"AppVersion";
inline constexpr wchar_t C5XML_GRU_CUSTOMOBJECT_PROPERTY[] = L"Property";
inline constexpr wchar_t C5XML_GRU_CUSTOMOBJECT_PROPERTY_TYPE[] = L"Type";
inline constexpr wchar_t C5XML_GRU_CUSTOMOBJECT_PROPERTY_DATA[] = L"Data";
inline constexpr wchar_t C5XML_FORMCONTROL_WIDTH[] = L"Width";
inline constexpr wchar_t C5XML_FORMCONTROL_HEIGHT[] = L"Height";
inline constexpr wchar_t C5XML_FORMCONTROL_DISABLED[] = L"Disabled";
inline constexpr wchar_t C5XML_FORMCONTROL_STYLENAME[] = L"StyleName";
inline constexpr wchar_t C5XML_FORMCONTROL_PROMPTTEXT[] = L"PromptText";
inline constexpr wchar_t C5XML_FORMCONTROL_CAPTION[] = L"Caption";
inline constexpr wchar_t C5XML_FORMCONTROL_CAPTION_TEXTOBJ[] = L"TextObj";
inline constexpr wchar_t C5XML_FORMCONTROL_BORDER[] = L"Border";
inline constexpr wchar_t C5XML_FORMCONTROL_BACKGROUND[] = L"Background";

// Main entry.
inline constexpr wchar_t C5XML_MAIN_ROOT[] = L"__main";
inline constexpr wchar_t C5XML_MAIN_VERSION[] = L"Version";
inline constexpr wchar_t C5XML_MAIN_PHYSICALMODEL[] = L"PhysicalModel";
inline constexpr wchar_t C5XML_MAIN_SUBSETTYPE[] = L"SubsetType";
inline constexpr wchar_t C5XML_MAIN_REVISIONTRACK[] = L"RevisionTrack";
inline constexpr wchar_t C5XML_MAIN_DOCREVISION[] = L"DocRevision";
inline constexpr wchar_t C5XML_MAIN_PHYSICALSEQNUMBER[] = L"PhysicalSeqNumber";
inline constexpr wchar_t C5XML_MAIN_REVISIONNUMBER[] = L"RevisionNumber";
inline constexpr wchar_t C5XML_MAIN_DOCBODY[] = L"DocBody";
inline constexpr wchar_t C5XML_MAIN_DOCROOT[] = L"DocRoot";
inline constexpr wchar_t C5XML_DOCINFO[] = L"DocInfo";
inline constexpr wchar_t C5XML_DOCINFO_DOCID[] = L"DocID";
inline constexpr wchar_t C5XML_DOCINFO_TITLE[] = L"Title";
inline constexpr wchar_t C5XML_DOCINFO_AUTHOR[] = L"Author";
inline constexpr wchar_t C5XML_DOCINFO_SUBJECT[] = L"Subject";
inline constexpr wchar_t C5XML_DOCINFO_KEYWORDS[] = L"Keywords";
// CreatorInfo, Creator and CreatorID are three different names with the same beginning, as are
// ModifierInfo, Modifier and ModifierID. A match has to compare the whole name, never just a
// prefix.
inline constexpr wchar_t C5XML_DOCINFO_CREATORINFO[] = L"CreatorInfo";
inline constexpr wchar_t C5XML_DOCINFO_MODDATE[] = L"ModDate";
inline constexpr wchar_t C5XML_DOCINFO_MODIFIERINFO[] = L"ModifierInfo";
inline constexpr wchar_t C5XML_DOCINFO_DOCTYPE[] = L"DocType";
inline constexpr wchar_t C5XML_DOCINFO_COVER[] = L"Cover";
inline constexpr wchar_t C5XML_DOCINFO_CUSTOMINFO[] = L"CustomInfo";
inline constexpr wchar_t C5XML_DOCINFO_METADATA[] = L"Metadata";
inline constexpr wchar_t C5XML_DOCINFO_CREATOR[] = L"Creator";
inline constexpr wchar_t C5XML_DOCINFO_CREATIONDATE[] = L"CreationDate";
// The same text as C5XML_MAIN_VERSION, under a constant whose name does not simply repeat the
// value.
inline constexpr wchar_t C5XML_DOCINFO_INFOVERSION[] = L"Version";
inline constexpr wchar_t C5XML_DOCINFO_CREATORID[] = L"CreatorID";
inline constexpr wchar_t C5XML_DOCINFO_MODIFIER[] = L"Modifier";
inline constexpr wchar_t C5XML_DOCINFO_MODIFIERID[] = L"ModifierID";
inline constexpr wchar_t C5XML_DOCINFO_ITEMNAME[] = L"ItemName";
inline constexpr wchar_t C5XML_DOCINFO_ITEMVALUE[] = L"ItemValue";

// Binary signature part.
inline constexpr wchar_t C5XML_SEC_ROOT[] = L"BinarySignature";
inline constexpr wchar_t C5XML_SEC_DIGESTMETHOD[] = L"DigestMethod";
inline constexpr wchar_t C5XML_SEC_DIGESTVALUE[] = L"DigestValue";
inline constexpr wchar_t C5XML_SEC_SIGNATUREMETHOD[] = L"SignatureMethod";
inline constexpr wchar_t C5XML_SEC_SIGNATUREVALUE[] = L"SignatureValue";
// The text is Certification, here and in the next name, not Certificate; a lookup by the shorter,
// more familiar word finds nothing.
inline constexpr wchar_t C5XML_SEC_CERTIFICATIONTYPE[] = L"CertificationType";
inline constexpr wchar_t C5XML_SEC_CERTIFICATIONDATA[] = L"CertificationData";
inline constexpr wchar_t C5XML_SEC_RELATEDLIST[] = L"RelatedList";
inline constexpr wchar_t C5XML_SEC_RELATEDPAGE[] = L"RelatedPage";
inline constexpr wchar_t C5XML_SEC_RELATEDANCHOR[] = L"RelatedAnchor";
inline constexpr wchar_t C5XML_SEC_EXTDATA[] = L"ExtData";
