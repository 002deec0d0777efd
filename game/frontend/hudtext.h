// Text drawn with the style of the HUD's text widget.
#ifndef HUDTEXT_H
#define HUDTEXT_H

// Draws the text with the drawing state that the text widget put in the
// block (its answer to "iMsgGetTextInfo").
void HudTextBlockDraw(void *textBlock, const char *text);

#endif
