// The skarpel program: builds an offline update bundle.
#include "tool/skarpel_run.h"

int main(int argc, char** argv) { return SkarpelMain(argc, argv); }
