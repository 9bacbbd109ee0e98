/* Added to the default link script of the stub's links (pendrel_stub_link):
   the unwind tables go nowhere. */
SECTIONS { /DISCARD/ : { *(.eh_frame*) } }
INSERT BEFORE .text;
