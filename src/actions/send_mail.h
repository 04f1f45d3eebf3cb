// Attaching what is seen of the shown picture to a new mail.
#pragma once

void sendPictureByMail();
