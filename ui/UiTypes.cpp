#include "ui/UiTypes.h"
