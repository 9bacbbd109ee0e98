/*
 * Maps prepare_page_texts's success flag to normal_run's convention, where 0 means success.
 */
#include "driver/win32/setup_run.h"
#include "ui/win32/page_texts.h"

uint32_t page_texts_step() { return prepare_page_texts() ? 0 : internal_error_page_texts; }
