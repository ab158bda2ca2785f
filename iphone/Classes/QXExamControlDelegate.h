// QXExamControlDelegate: what the answering screen asks of the list that opened it once a
// commit has gone through: reload, so the list shows the set as done.
#pragma once

class QXExamControlDelegate {
 public:
  virtual ~QXExamControlDelegate() = default;
  virtual void willRershTableListView() = 0;
};
