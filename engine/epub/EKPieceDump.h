// A page's pieces as text, one line each: the form `epub pieces` prints and tests compare.
#pragma once
#include "engine/epub/EKPieceModel.h"

#include <string>

/// "index type tag flags paragraph style-id" then what the piece carries: quoted text, image
/// path, link, break/table/cell/frame record, or graph summary.
std::string EKDumpPiece(const __EKHTMLPIECE& piece);
std::string EKDumpPageData(const __EKHTMLPAGEDATA& data);
