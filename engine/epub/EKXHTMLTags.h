// The XHTML element numbers the piece model records (the vocabulary's tag table order) that
// the parser and the layout steps test for by number.
#pragma once

enum EKXHTMLTag : int {
  kTagBase = 9, kTagBody = 14, kTagBr = 15, kTagDl = 28, kTagFrame = 34, kTagFrameset = 35,
  kTagHead = 36, kTagH1 = 37, kTagH6 = 42, kTagHr = 43, kTagImg = 47, kTagLi = 53,
  kTagLink = 54, kTagMeta = 57, kTagOl = 61, kTagP = 64, kTagStyle = 76, kTagSub = 77,
  kTagSup = 78, kTagTable = 79, kTagTd = 81, kTagTh = 84, kTagTitle = 86, kTagTr = 87,
  kTagUl = 90, kTagRt = 111, kTagRb = 112, kTagRtc = 114, kTagRbc = 115,
  kTagScript = 70,
};
