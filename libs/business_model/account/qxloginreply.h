// Reading a log-in reply into the settings and the global object, the checks its addresses and
// user name pass first, and the result codes of log-in and SMS-code replies.
#pragma once
#include <vector>

#include "libs/business_model/account/qxenterprisestore.h"

class TiXmlElement;

namespace QXLoginReply {
/// An absolute http or https address with a host, made of printable ASCII without blanks.
bool IsWebAddress(const char* text);
/// A user name a reply may install: non-empty UTF-8 the settings accept, without control
/// bytes. The folder it becomes goes through QXGlobal::FolderName like every user name.
bool IsAcceptableUserName(const char* name);

/// Copies the XMPP fields, certificate, user name, update address and learning-server address
/// of a successful reply into the settings and saves them (the certificate goes to the
/// keychain through QXSettings::Save). Refused values are logged and skipped; the rest are
/// still taken. Answers 1 when the reply announced a newer client with a usable address.
int ApplyAccount(const TiXmlElement* root);

/// The enterprise element's record and its advert images, in document order: the first child
/// element of any name, then following siblings named "images". No child element gives one
/// empty address.
void ReadEnterprise(const TiXmlElement* element, QXEnterpriseInfo* info, std::vector<TADImages>* images);

/// Log-in results: a server "errno", and a session or transport code.
int MapLoginErrno(int errnoValue);
int MapSessionCode(unsigned int code);
/// SMS-code results from a reply's "errno" (hasErrno false: no attribute).
int MapSmsErrno(bool hasErrno, int errnoValue);
}  // namespace QXLoginReply
