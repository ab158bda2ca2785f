// QXFileInfo: one multipart upload job (command, query parameters, form fields, and where its
// result goes), prepared for a new chat group, a question, an answer or a picture.
#pragma once
#include <string>

#include "libs/network/qxhttpheader.h"
#include "libs/tools/qxlist.h"

class IMSimpleResultListener;

/// A value type: copies share the form list copy-on-write. Each preparing operation replaces
/// the command, parameters and fields, so one job can be prepared again. Parameter values are
/// percent-encoded and never cut. A picture path is used only when neither null nor empty.
class QXFileInfo {
 public:
  QXFileInfo() = default;
  QXFileInfo(const QXFileInfo&) = default;
  QXFileInfo& operator=(const QXFileInfo&) = default;
  virtual ~QXFileInfo() = default;

  /// Where this job's result goes (borrowed; see QXFileUpload::RemoveListener).
  void SetListener(IMSimpleResultListener* listener) { m_listener = listener; }
  void SetUserData(void* userData) { m_userData = userData; }
  IMSimpleResultListener* GetListener() const { return m_listener; }
  void* GetUserData() const { return m_userData; }

  /// 810: "pic" (when given) and "desc".
  void CreateNewRoom(const char* name, const char* description, const char* picture, int flag);
  /// 940: "pic" (when given), "content", "categorytitle" (the category id), "expertsid". True.
  bool AskQuestion(const char* categoryId, int anonymous, int value, const char* content,
                   const char* picture, const char* expertsId);
  /// 941: "pic" (when given) and "content". True.
  bool AnswerQuestion(const char* questionId, int anonymous, const char* content, const char* picture);
  /// 601, 803: "pic". True.
  bool UpheadPhoto(const char* picture) { return UploadImage(picture, 601); }
  bool UpLoadMessageWithPicture(const char* picture) { return UploadImage(picture, 803); }
  /// 804 for a group: false (job unchanged) without a group id.
  bool UpLoadGroupHeader(const char* groupId, const char* picture);
  /// Any picture command: "pic". True.
  bool UploadImage(const char* picture, int command);

  int GetCommand() const { return m_command; }
  const std::string& GetParams() const { return m_params; }
  const QXList<FormData>& GetForm() const { return m_form; }

 private:
  void Reset(int command, std::string params);
  void AddPicture(const char* picture);
  void AddText(const char* name, const char* text);

  IMSimpleResultListener* m_listener = nullptr;
  void* m_userData = nullptr;
  QXList<FormData> m_form;
  std::string m_params;
  int m_command = 0;
};
