#include "app/notes/VXDragAndDrop/SXDraggingImageView.h"
