<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SimulatedTelephone</name>
    <message>
        <source>Simulated Telephone</source>
        <translation>Simuliertes Telefon</translation>
    </message>
    <message>
        <source>Call the line</source>
        <translation>Die Leitung anrufen</translation>
    </message>
    <message>
        <source>withheld</source>
        <translation>unterdrückt</translation>
    </message>
    <message>
        <source>Caller &amp;ID:</source>
        <translation>Anrufer-&amp;Kennung:</translation>
    </message>
    <message>
        <source>Caller na&amp;me:</source>
        <translation>Anrufer&amp;name:</translation>
    </message>
    <message>
        <source>&amp;Ring</source>
        <translation>An&amp;rufen</translation>
    </message>
    <message>
        <source>&amp;Hang Up</source>
        <translation>&amp;Auflegen</translation>
    </message>
    <message>
        <source>&amp;Answer</source>
        <translation>Anneh&amp;men</translation>
    </message>
    <message>
        <source>Answer the line&apos;s call to this telephone</source>
        <translation>Den Anruf der Leitung an diesem Telefon annehmen</translation>
    </message>
    <message>
        <source>Keypad</source>
        <translation>Tastenfeld</translation>
    </message>
    <message>
        <source>Type 0-9, * and # to press the keys</source>
        <translation>0-9, * und # tippen drückt die Tasten</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>&amp;Speak Wave File...</source>
        <translation>&amp;Wave-Datei sprechen...</translation>
    </message>
    <message>
        <source>Speak a recording into the line&apos;s message: spoken at once while the line records, else as soon as it starts recording</source>
        <translation>Eine Aufnahme in die Nachricht der Leitung sprechen: sofort, während die Leitung aufnimmt, sonst sobald sie aufzunehmen beginnt</translation>
    </message>
    <message>
        <source>Speak &amp;Tone</source>
        <translation>&amp;Ton sprechen</translation>
    </message>
    <message>
        <source>Speak a 3-second test tone into the line&apos;s message</source>
        <translation>Einen Testton von 3 Sekunden in die Nachricht der Leitung sprechen</translation>
    </message>
    <message>
        <source>Si&amp;lence</source>
        <translation>Sti&amp;lle</translation>
    </message>
    <message>
        <source>Send &amp;Fax Tone</source>
        <translation>&amp;Faxton senden</translation>
    </message>
    <message>
        <source>Send Fa&amp;x Document...</source>
        <translation>Fa&amp;x-Dokument senden...</translation>
    </message>
    <message>
        <source>When the line calls</source>
        <translation>Wenn die Leitung anruft</translation>
    </message>
    <message>
        <source>Ans&amp;wer</source>
        <translation>A&amp;bnehmen</translation>
    </message>
    <message>
        <source>&amp;Busy</source>
        <translation>Be&amp;setzt</translation>
    </message>
    <message>
        <source>N&amp;o answer</source>
        <translation>Keine Antw&amp;ort</translation>
    </message>
    <message>
        <source>No call to speak into</source>
        <translation>Kein Anruf, in den gesprochen werden kann</translation>
    </message>
    <message>
        <source>Engaged: the line or this telephone is in a call</source>
        <translation>Besetzt: die Leitung oder dieses Telefon ist im Gespräch</translation>
    </message>
    <message>
        <source>Key %1: no call</source>
        <translation>Taste %1: kein Anruf</translation>
    </message>
    <message>
        <source>Speak Wave File</source>
        <translation>Wave-Datei sprechen</translation>
    </message>
    <message>
        <source>Wave files (*.wav)</source>
        <translation>Wave-Dateien (*.wav)</translation>
    </message>
    <message>
        <source>No call to send the fax tone into</source>
        <translation>Kein Anruf für den Faxton</translation>
    </message>
    <message>
        <source>Send Fax Document</source>
        <translation>Fax-Dokument senden</translation>
    </message>
    <message>
        <source>Fax documents and pictures (*.fax *.tif *.tiff *.png *.jpg *.bmp)</source>
        <translation>Fax-Dokumente und Bilder (*.fax *.tif *.tiff *.png *.jpg *.bmp)</translation>
    </message>
    <message>
        <source>Line: %1</source>
        <translation>Leitung: %1</translation>
    </message>
    <message>
        <source>Your telephone: on the hook</source>
        <translation>Ihr Telefon: aufgelegt</translation>
    </message>
    <message>
        <source>Your telephone: calling the line (ring %1)</source>
        <translation>Ihr Telefon: ruft die Leitung an (Klingeln %1)</translation>
    </message>
    <message>
        <source>Your telephone: in a call</source>
        <translation>Ihr Telefon: im Gespräch</translation>
    </message>
    <message>
        <source>Your telephone: ringing - the line calls</source>
        <translation>Ihr Telefon: klingelt – die Leitung ruft an</translation>
    </message>
    <message>
        <source>Waiting for the line to record, then speaking %1</source>
        <translation>Wartet, bis die Leitung aufnimmt, dann spricht es %1</translation>
    </message>
    <message>
        <source>Silent</source>
        <translation>Still</translation>
    </message>
    <message>
        <source>Speaking %1</source>
        <translation>Spricht %1</translation>
    </message>
</context>
<context>
    <name>TCtForm</name>
    <message>
        <source>Hangup </source>
        <translation>Auflegen</translation>
    </message>
    <message>
        <source>Set Auto Answer Call</source>
        <translation>Automatische Annahme einschalten</translation>
    </message>
    <message>
        <source>Dial Selected Record</source>
        <translation>Gewählten Datensatz anrufen</translation>
    </message>
    <message>
        <source>Stop Wave Play/Pickup Incomming Call</source>
        <translation>Wiedergabe anhalten/Anruf annehmen</translation>
    </message>
    <message>
        <source>Play Holding Music to incomming call</source>
        <translation>Dem Anrufer Wartemusik spielen</translation>
    </message>
    <message>
        <source>T2</source>
        <translation>T2</translation>
    </message>
    <message>
        <source>Transfer to Option &apos;2&apos;</source>
        <translation>An Option &apos;2&apos; weiterleiten</translation>
    </message>
    <message>
        <source>T9</source>
        <translation>T9</translation>
    </message>
    <message>
        <source>Transfer to Option &apos;9&apos;</source>
        <translation>An Option &apos;9&apos; weiterleiten</translation>
    </message>
    <message>
        <source>Record Conversation</source>
        <translation>Gespräch aufzeichnen</translation>
    </message>
    <message>
        <source>Stop Record</source>
        <translation>Aufzeichnung beenden</translation>
    </message>
    <message>
        <source>&amp;Menu</source>
        <translation>&amp;Menü</translation>
    </message>
    <message>
        <source>You can use the menu key on win95 keyboards</source>
        <translation>Auch mit der Menütaste der Tastatur</translation>
    </message>
    <message>
        <source>Line %1</source>
        <translation>Leitung %1</translation>
    </message>
    <message>
        <source>Line %1 status</source>
        <translation>Status der Leitung %1</translation>
    </message>
    <message>
        <source>Dock Site</source>
        <translation>Andockbereich</translation>
    </message>
    <message>
        <source>&amp;Hangup</source>
        <translation>&amp;Auflegen</translation>
    </message>
    <message>
        <source>Set &amp;Auto Answer</source>
        <translation>Automatische A&amp;nnahme</translation>
    </message>
    <message>
        <source>&amp;Dial Active Record</source>
        <translation>Datensatz an&amp;rufen</translation>
    </message>
    <message>
        <source>&amp;Pickup Call/Stop Wave</source>
        <translation>Anruf anneh&amp;men/Wiedergabe stoppen</translation>
    </message>
    <message>
        <source>Play Holding &amp;Music</source>
        <translation>&amp;Wartemusik spielen</translation>
    </message>
    <message>
        <source>Transfer to Option #&amp;2</source>
        <translation>An Option #&amp;2 weiterleiten</translation>
    </message>
    <message>
        <source>Transfer to Option #&amp;9</source>
        <translation>An Option #&amp;9 weiterleiten</translation>
    </message>
    <message>
        <source>&amp;Record Conversation</source>
        <translation>Gespräch auf&amp;zeichnen</translation>
    </message>
    <message>
        <source>&amp;Stop Recording</source>
        <translation>Aufzeichnung &amp;beenden</translation>
    </message>
    <message>
        <source>&amp;Find Caller ID</source>
        <translation>Anrufer &amp;suchen</translation>
    </message>
    <message>
        <source>Pop &amp;Up on Ring</source>
        <translation>Bei Anruf nach &amp;vorn</translation>
    </message>
    <message>
        <source>Brings window to front and actives on new call</source>
        <translation>Holt das Fenster bei einem neuen Anruf nach vorn</translation>
    </message>
    <message>
        <source>Line Device &amp;Tools</source>
        <translation>Leitungs&amp;gerät</translation>
    </message>
    <message>
        <source>Accept the Incomming Fa&amp;x</source>
        <translation>Eingehendes Fa&amp;x annehmen</translation>
    </message>
    <message>
        <source>Telephony Defaults - for line</source>
        <translation>Telefonie-Voreinstellungen für die Leitung</translation>
    </message>
    <message>
        <source>Simu&amp;lated Telephone</source>
        <translation>Simu&amp;liertes Telefon</translation>
    </message>
    <message>
        <source>Simulated Telephone - Line %1</source>
        <translation>Simuliertes Telefon - Leitung %1</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>&amp;Comms</source>
        <translation>&amp;Kommunikation</translation>
    </message>
    <message>
        <source>Terminal T&amp;ype</source>
        <translation>Terminal-T&amp;yp</translation>
    </message>
    <message>
        <source>&amp;Telephony Comms Defaults</source>
        <translation>&amp;Telefonie-Voreinstellungen</translation>
    </message>
    <message>
        <source>&amp;SIP Accounts</source>
        <translation>&amp;SIP-Konten</translation>
    </message>
    <message>
        <source>&amp;Accept Incomming Call Times</source>
        <translation>&amp;Annahmezeiten für Anrufe</translation>
    </message>
    <message>
        <source>What Does a Caller &amp;Hear?</source>
        <translation>Was &amp;hört ein Anrufer?</translation>
    </message>
    <message>
        <source>&amp;Enable Communications Status</source>
        <translation>Kommunikationsstatus &amp;einschalten</translation>
    </message>
    <message>
        <source>&amp;Messages</source>
        <translation>&amp;Nachrichten</translation>
    </message>
    <message>
        <source>Message &amp;Path </source>
        <translation>Nachrichten&amp;pfade </translation>
    </message>
    <message>
        <source>&amp;Incomming Messages</source>
        <translation>&amp;Eingegangene Nachrichten</translation>
    </message>
    <message>
        <source>Incomming Call &amp;Log</source>
        <translation>Anrufpro&amp;tokoll</translation>
    </message>
    <message>
        <source>&amp;Outgoing Messages</source>
        <translation>&amp;Ausgehende Ansagen</translation>
    </message>
    <message>
        <source>&amp;Faxes</source>
        <translation>&amp;Faxe</translation>
    </message>
    <message>
        <source>&amp;Missed Calls</source>
        <translation>&amp;Verpasste Anrufe</translation>
    </message>
    <message>
        <source>&amp;E-mail Settings</source>
        <translation>E-&amp;Mail-Einstellungen</translation>
    </message>
    <message>
        <source>Mail Out&amp;box</source>
        <translation>Postausgan&amp;g</translation>
    </message>
    <message>
        <source>&amp;Database</source>
        <translation>&amp;Datenbank</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>&amp;Show Status Window</source>
        <translation>Status&amp;fenster zeigen</translation>
    </message>
    <message>
        <source>&amp;Cascade Windows</source>
        <translation>Fenster &amp;überlappend</translation>
    </message>
    <message>
        <source>&amp;Dock Windows</source>
        <translation>Fenster an&amp;docken</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>&amp;Search for Help On...</source>
        <translation>Hilfe &amp;suchen...</translation>
    </message>
    <message>
        <source>&amp;How to Use Help</source>
        <translation>Hilfe &amp;benutzen</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>&amp;Über Telvoran...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Line %1 has a call. Hang up and quit?</source>
        <translation>Leitung %1 hat einen Anruf. Auflegen und beenden?</translation>
    </message>
    <message>
        <source>Lines %1 and %2 have calls. Hang up and quit?</source>
        <translation>Die Leitungen %1 und %2 haben Anrufe. Auflegen und beenden?</translation>
    </message>
    <message>
        <source>Office &amp;Network</source>
        <translation>Büro&amp;netz</translation>
    </message>
    <message>
        <source>&amp;Join Office…</source>
        <translation>Büro &amp;beitreten…</translation>
    </message>
</context>
</TS>
