// The file-type table. This build has no rows and registers nothing with
// the shell; the first-run question is not asked.
#include "settings/file_types.h"

void FillFileTypeTable()
{
}

void OfferFileAssociations()
{
}
