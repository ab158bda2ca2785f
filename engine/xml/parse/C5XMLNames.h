// The element and attribute names of the part schemas, shared by the parser trees and the
// part writers: every name has its one constant here, so two trees never spell one twice
// (the spelling "CustomInfomation" is the format's).
#pragma once

inline constexpr wchar_t C5XML_ID[] = L"ID";
inline constexpr wchar_t C5XML_GRU_NAME[] = L"Name";
inline constexpr wchar_t C5XML_GRU_INVISIBLE[] = L"Invisible";
inline constexpr wchar_t C5XML_GRU_ALPHA[] = L"Alpha";
inline constexpr wchar_t C5XML_GRU_ACTIONS[] = L"Actions";
inline constexpr wchar_t C5XML_GRU_ANNOT[] = L"Annot";
inline constexpr wchar_t C5XML_ANNOT_TYPE[] = L"Type";
inline constexpr wchar_t C5XML_ANNOT_CREATOR[] = L"Creator";
inline constexpr wchar_t C5XML_ANNOT_FLAG[] = L"Flag";
inline constexpr wchar_t C5XML_ANNOT_LASTMODDATE[] = L"LastModDate";
inline constexpr wchar_t C5XML_ANNOT_REMARK[] = L"Remark";
inline constexpr wchar_t C5XML_ANNOT_ASSOCIATE[] = L"Associate";
inline constexpr wchar_t C5XML_ANNOT_CUSTOMINFORMATION[] = L"CustomInfomation";
inline constexpr wchar_t C5XML_ANNOT_GALLERIES[] = L"Galleries";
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
