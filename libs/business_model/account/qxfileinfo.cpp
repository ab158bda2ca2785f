// Values are percent-encoded into the query here, once, so no caller can forget it.
#include "libs/business_model/account/qxfileinfo.h"

#include "libs/business_model/qxglobal.h"

namespace {
// Building a std::string from a null pointer is undefined, so null is turned into empty text here.
std::string TextOrEmpty(const char* text) { return text ? text : ""; }
}  // namespace

// Clears the old fields so that a job prepared twice does not send both sets. The listener and
// user data are left as they were.
void QXFileInfo::Reset(int command, std::string params) {
  m_form.clear();
  m_command = command;
  m_params = std::move(params);
}

// Without a path there is no "pic" field at all, unlike AddText, which adds its field even when
// the text is empty.
void QXFileInfo::AddPicture(const char* picture) {
  if (picture && *picture) m_form.append(FormData("pic", picture, FormData::TYPE_FILE));
}

void QXFileInfo::AddText(const char* name, const char* text) {
  m_form.append(FormData(name, TextOrEmpty(text), FormData::TYPE_TEXT));
}

void QXFileInfo::CreateNewRoom(const char* name, const char* description, const char* picture, int flag) {
  // The number can go in as it is, but the name passes through Param: a raw "&" in it would start
  // another parameter.
  Reset(810, "flag=" + std::to_string(flag) + "&" + QXGlobal::Param("name", TextOrEmpty(name)));
  AddPicture(picture);
  AddText("desc", description);
}

bool QXFileInfo::AskQuestion(const char* categoryId, int anonymous, int value, const char* content,
                             const char* picture, const char* expertsId) {
  Reset(940, QXGlobal::Param("categoryid", TextOrEmpty(categoryId)) + "&anonymous=" + std::to_string(anonymous) +
                 "&value=" + std::to_string(value));
  AddPicture(picture);
  AddText("content", content);
  AddText("categorytitle", categoryId);
  AddText("expertsid", expertsId);
  return true;
}

bool QXFileInfo::AnswerQuestion(const char* questionId, int anonymous, const char* content, const char* picture) {
  Reset(941, QXGlobal::Param("questionid", TextOrEmpty(questionId)) + "&anonymous=" + std::to_string(anonymous));
  AddPicture(picture);
  AddText("content", content);
  return true;
}

bool QXFileInfo::UpLoadGroupHeader(const char* groupId, const char* picture) {
  // Tested before Reset, which would already have wiped the job prepared earlier.
  if (!groupId || !*groupId) return false;
  Reset(804, QXGlobal::Param("id", groupId));
  AddPicture(picture);
  return true;
}

bool QXFileInfo::UploadImage(const char* picture, int command) {
  Reset(command, std::string());
  AddPicture(picture);
  return true;
}
