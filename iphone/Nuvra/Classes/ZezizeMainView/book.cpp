// book: a plain record; everything is inline.
#include "iphone/Nuvra/Classes/ZezizeMainView/book.h"
