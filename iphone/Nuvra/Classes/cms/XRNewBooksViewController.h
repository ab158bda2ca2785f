// XRNewBooksViewController: the content-management new books with the footer back bar.
#pragma once
#include "iphone/Nuvra/Classes/cms/CMSTableFetchDatasViewController.h"

class XRNewBooksViewController : public CMSTableFetchDatasViewController {
 public:
  const char* className() const override { return "XRNewBooksViewController"; }
  void viewDidLoad() override {
    CMSTableFetchDatasViewController::viewDidLoad();
    layoutFootView();
  }
};
