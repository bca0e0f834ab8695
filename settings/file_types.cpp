// The file-type table. Its rows and their shell registration arrive with the
// file associations; until then the table is empty.
#include "settings/file_types.h"

void FillFileTypeTable()
{
}

void OfferFileAssociations()
{
}
