// KVNuvraNewListViewController: the new-books request in place of the recommended one.
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraNewListViewController.h"

#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"

NuvraBookList KVNuvraNewListViewController::requestPage(int page) {
  return NuvraPlatform::sharePlatform()->getNewList(page);
}
