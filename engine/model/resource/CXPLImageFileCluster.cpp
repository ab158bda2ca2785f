#include "engine/model/resource/CXPLImageFileCluster.h"

CXPLImageFileCluster::~CXPLImageFileCluster() {
  delete[] m_pData;
}

void* CXPLImageFileCluster::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKBaseUnit) return BaseUnitInterface();
  return CXPLBaseUnit::QueryInterface(id);
}

long CXPLImageFileCluster::PostParse(CXPLBaseUnitCollection* collection) {
  return CXPLBaseUnit::PostParse(collection);
}
