<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ClipForm</name>
    <message>
        <source>Clipboard text</source>
        <translation>Inhalt der Zwischenablage</translation>
    </message>
    <message>
        <source>Clear Clipboard</source>
        <translation>Zwischenablage leeren</translation>
    </message>
    <message>
        <source>The program that holds the clipboard did not answer, so nothing is shown.</source>
        <translation>Das Programm, das die Zwischenablage hält, hat nicht geantwortet; daher wird nichts angezeigt.</translation>
    </message>
</context>
<context>
    <name>NotesForm</name>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>&amp;Default Date</source>
        <translation>&amp;Standarddatum</translation>
    </message>
    <message>
        <source>&amp;Add Entry</source>
        <translation>&amp;Eintrag hinzufügen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Add Entry</source>
        <translation>Eintrag hinzufügen</translation>
    </message>
    <message>
        <source>The entry could not be added to</source>
        <translation>Fehler beim Anfügen des Eintrags an</translation>
    </message>
</context>
<context>
    <name>Orq</name>
    <message>
        <source>Kept work</source>
        <translation>Aufbewahrte Arbeit</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>Work cannot be kept</source>
        <translation>Arbeit kann nicht aufbewahrt werden</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>a text from %1</source>
        <translation>ein Text vom %1</translation>
    </message>
    <message>
        <source>a picture from %1</source>
        <translation>ein Bild vom %1</translation>
    </message>
    <message>
        <source>Unsaved work was kept when the suite last ended: %1.</source>
        <translation>Beim letzten Beenden der Suite wurde nicht gespeicherte Arbeit aufbewahrt: %1.</translation>
    </message>
    <message>
        <source> and </source>
        <translation> und </translation>
    </message>
    <message>
        <source>The kept text from %1 could not be restored: %2.</source>
        <translation>Der aufbewahrte Text vom %1 konnte nicht wiederhergestellt werden: %2.</translation>
    </message>
    <message>
        <source>The kept picture from %1 could not be restored: %2.</source>
        <translation>Das aufbewahrte Bild vom %1 konnte nicht wiederhergestellt werden: %2.</translation>
    </message>
    <message>
        <source>Unsaved work cannot be kept aside: %1. Until it can, closing a window with unsaved work asks first.</source>
        <translation>Nicht gespeicherte Arbeit kann nicht beiseitegelegt werden: %1. Solange das so ist, fragt das Schließen eines Fensters mit nicht gespeicherter Arbeit zuerst nach.</translation>
    </message>
    <message>
        <source>%1 texts were kept in all, from %2 to %3. Restore brings back the newest; Discard removes all %1.</source>
        <translation>Insgesamt wurden %1 Texte aufbewahrt, vom %2 bis zum %3. Wiederherstellen holt den neuesten zurück; Verwerfen entfernt alle %1.</translation>
    </message>
    <message>
        <source>%1 pictures were kept in all, from %2 to %3. Restore brings back the newest; Discard removes all %1.</source>
        <translation>Insgesamt wurden %1 Bilder aufbewahrt, vom %2 bis zum %3. Wiederherstellen holt das neueste zurück; Verwerfen entfernt alle %1.</translation>
    </message>
    <message>
        <source>%1 copies were kept in all, from %2 to %3 (texts: %4, pictures: %5). Restore brings back the newest text and picture; Discard removes all %1.</source>
        <translation>Insgesamt wurden %1 Kopien aufbewahrt, vom %2 bis zum %3 (Texte: %4, Bilder: %5). Wiederherstellen holt den neuesten Text und das neueste Bild zurück; Verwerfen entfernt alle %1.</translation>
    </message>
    <message>
        <source>Unsaved work was kept when its window closed: %1.</source>
        <translation>Beim Schließen seines Fensters wurde nicht gespeicherte Arbeit aufbewahrt: %1.</translation>
    </message>
    <message>
        <source>Unsaved work was kept: %1.</source>
        <translation>Nicht gespeicherte Arbeit wurde aufbewahrt: %1.</translation>
    </message>
    <message>
        <source>Neither the text editor nor the picture editor opens %1.</source>
        <translation>Weder der Texteditor noch der Bildeditor öffnet %1.</translation>
    </message>
    <message>
        <source>One document and one picture open at a time; not opened: %1.</source>
        <translation>Es öffnen sich jeweils ein Dokument und ein Bild; nicht geöffnet: %1.</translation>
    </message>
    <message>
        <source>Not opened while the editor finishes its work: %1.</source>
        <translation>Nicht geöffnet, solange der Editor seine Arbeit beendet: %1.</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>PaintForm</name>
    <message>
        <source>pure red</source>
        <translation>Reines Rot</translation>
    </message>
    <message>
        <source>light red</source>
        <translation>Hellrot</translation>
    </message>
    <message>
        <source>yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>light green</source>
        <translation>Hellgrün</translation>
    </message>
    <message>
        <source>dark green</source>
        <translation>Dunkelgrün</translation>
    </message>
    <message>
        <source>pure blue</source>
        <translation>Reines Blau</translation>
    </message>
    <message>
        <source>navy</source>
        <translation>Marineblau</translation>
    </message>
    <message>
        <source>purple</source>
        <translation>Lila</translation>
    </message>
    <message>
        <source>violet</source>
        <translation>Violett</translation>
    </message>
    <message>
        <source>magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>pale violet</source>
        <translation>Blassviolett</translation>
    </message>
    <message>
        <source>brown</source>
        <translation>Braun</translation>
    </message>
    <message>
        <source>rust</source>
        <translation>Rostrot</translation>
    </message>
    <message>
        <source>orange</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>light orange</source>
        <translation>Hellorange</translation>
    </message>
    <message>
        <source>pink</source>
        <translation>Rosa</translation>
    </message>
    <message>
        <source>dark purple</source>
        <translation>Dunkellila</translation>
    </message>
    <message>
        <source>white</source>
        <translation>Weiß</translation>
    </message>
    <message>
        <source>New Image</source>
        <translation>Neues Bild</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Datei speichern</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Pencil</source>
        <translation>Stift</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Linie</translation>
    </message>
    <message>
        <source>Picture commands</source>
        <translation>Bildbefehle</translation>
    </message>
    <message>
        <source>Palette</source>
        <translation>Palette</translation>
    </message>
    <message>
        <source>Current colour</source>
        <translation>Aktuelle Farbe</translation>
    </message>
    <message>
        <source>More...</source>
        <translation>Mehr…</translation>
    </message>
    <message>
        <source>Pen width</source>
        <translation>Stiftbreite</translation>
    </message>
    <message>
        <source>Canvas</source>
        <translation>Zeichenfläche</translation>
    </message>
    <message>
        <source>Tool chooser</source>
        <translation>Werkzeugauswahl</translation>
    </message>
    <message>
        <source>Please select a tool...</source>
        <translation>Bitte Werkzeug wählen…</translation>
    </message>
    <message>
        <source>red %1, green %2, blue %3</source>
        <translation>Rot %1, Grün %2, Blau %3</translation>
    </message>
    <message>
        <source>1 pixel</source>
        <translation>1 Pixel</translation>
    </message>
    <message>
        <source>%1 pixels</source>
        <translation>%1 Pixel</translation>
    </message>
    <message>
        <source>Opening %1</source>
        <translation>%1 wird geöffnet</translation>
    </message>
    <message>
        <source>The picture could not be saved as</source>
        <translation>Fehler beim Speichern des Bildes unter</translation>
    </message>
    <message>
        <source>Resize</source>
        <translation>Größe ändern</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a number.</source>
        <translation>„%1“ ist keine Zahl.</translation>
    </message>
    <message>
        <source>%1 twips is outside the allowed range: from %2 to %3 twips (1 to %4 pixels inside the border).</source>
        <translation>%1 Twips liegt außerhalb des zulässigen Bereichs: von %2 bis %3 Twips (1 bis %4 Pixel innerhalb des Rahmens).</translation>
    </message>
    <message>
        <source>Please enter the new Width</source>
        <translation>Bitte die neue Breite eingeben</translation>
    </message>
    <message>
        <source>Please enter the new Height</source>
        <translation>Bitte die neue Höhe eingeben</translation>
    </message>
    <message>
        <source>Restoring the kept picture</source>
        <translation>Das aufbewahrte Bild wird wiederhergestellt</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>%1 wird gespeichert</translation>
    </message>
    <message>
        <source>All pictures (%1)</source>
        <translation>Alle Bilder (%1)</translation>
    </message>
    <message>
        <source>Keeping the picture aside</source>
        <translation>Das Bild wird beiseitegelegt</translation>
    </message>
    <message>
        <source>The picture could not be opened from</source>
        <translation>Das Bild konnte nicht geöffnet werden aus</translation>
    </message>
</context>
<context>
    <name>TextForm</name>
    <message>
        <source>Document</source>
        <translation>Dokument</translation>
    </message>
    <message>
        <source>Remove Selection</source>
        <translation>Auswahl entfernen</translation>
    </message>
    <message>
        <source>Insert File Name</source>
        <translation>Dateinamen einfügen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>Fett</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>Kursiv</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>Unterstrichen</translation>
    </message>
    <message>
        <source>Align Left</source>
        <translation>Linksbündig</translation>
    </message>
    <message>
        <source>Centre</source>
        <translation>Zentriert</translation>
    </message>
    <message>
        <source>Align Right</source>
        <translation>Rechtsbündig</translation>
    </message>
    <message>
        <source>Size +</source>
        <translation>Gr. +</translation>
    </message>
    <message>
        <source>Size -</source>
        <translation>Gr. -</translation>
    </message>
    <message>
        <source>font</source>
        <translation>Schrift</translation>
    </message>
    <message>
        <source>Text Colour</source>
        <translation>Textfarbe</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Rich Text (*.rtf)</source>
        <translation>RTF-Dokument (*.rtf)</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>%1 wird gespeichert</translation>
    </message>
    <message>
        <source>The document could not be saved as</source>
        <translation>Fehler beim Speichern des Dokuments unter</translation>
    </message>
    <message>
        <source>There is no default printer, so nothing was printed. Set up a printer and try again.</source>
        <translation>Es ist kein Standarddrucker eingerichtet, daher wurde nichts gedruckt. Richten Sie einen Drucker ein und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The document has changed since it was last saved. Discard the changes?</source>
        <translation>Das Dokument wurde seit dem letzten Speichern geändert. Änderungen verwerfen?</translation>
    </message>
    <message>
        <source>Opening %1</source>
        <translation>%1 wird geöffnet</translation>
    </message>
    <message>
        <source>The document could not be opened from</source>
        <translation>Fehler beim Öffnen des Dokuments</translation>
    </message>
    <message>
        <source>Restoring the kept text</source>
        <translation>Der aufbewahrte Text wird wiederhergestellt</translation>
    </message>
    <message>
        <source>headers and footers</source>
        <translation>Kopf- und Fußzeilen</translation>
    </message>
    <message>
        <source>footnotes</source>
        <translation>Fußnoten</translation>
    </message>
    <message>
        <source>fields other than links</source>
        <translation>andere Felder als Links</translation>
    </message>
    <message>
        <source>section breaks</source>
        <translation>Abschnittswechsel</translation>
    </message>
    <message>
        <source>drawings and text boxes</source>
        <translation>Zeichnungen und Textfelder</translation>
    </message>
    <message>
        <source>embedded objects</source>
        <translation>eingebettete Objekte</translation>
    </message>
    <message>
        <source>the places of floating pictures</source>
        <translation>die Positionen frei platzierter Bilder</translation>
    </message>
    <message>
        <source>pictures it could not read</source>
        <translation>Bilder, die nicht gelesen werden konnten</translation>
    </message>
    <message>
        <source>The file this document came from held %1, which this editor cannot keep: the saved document will be without them. Save it under another name, so that the file keeps them?</source>
        <translation>Die Datei, aus der dieses Dokument stammt, enthielt %1. Dieser Editor kann sie nicht behalten: Dem gespeicherten Dokument werden sie fehlen. Unter einem anderen Namen speichern, damit die Datei sie behält?</translation>
    </message>
    <message>
        <source>Save Under Another Name...</source>
        <translation>Unter anderem Namen speichern…</translation>
    </message>
    <message>
        <source>Open Link</source>
        <translation>Link öffnen</translation>
    </message>
    <message>
        <source>The link leads to %1, which is not a web or mail address, so it was not opened.</source>
        <translation>Der Link führt zu %1, keiner Web- oder E-Mail-Adresse, und wurde daher nicht geöffnet.</translation>
    </message>
    <message>
        <source>No program of the desktop could open %1.</source>
        <translation>Kein Programm des Desktops konnte %1 öffnen.</translation>
    </message>
    <message>
        <source>links to addresses of over four million characters</source>
        <translation>Links auf Adressen von über vier Millionen Zeichen</translation>
    </message>
    <message>
        <source>tables nested more than five deep</source>
        <translation>Tabellen, die mehr als fünf Ebenen tief verschachtelt sind</translation>
    </message>
</context>
<context>
    <name>TimerForm</name>
    <message>
        <source>Stopwatch</source>
        <translation>Stoppuhr</translation>
    </message>
    <message>
        <source>&amp;StartTiming</source>
        <translation>&amp;Starten</translation>
    </message>
    <message>
        <source>&amp;End Timing</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation>Startzeit</translation>
    </message>
    <message>
        <source>End Time</source>
        <translation>Endzeit</translation>
    </message>
    <message>
        <source>Elapsed Time</source>
        <translation>Dauer</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Five everyday tools in one window: a rich-text editor, a picture editor, a clipboard viewer, a notes journal and a stopwatch.</source>
        <translation>Fünf Alltagswerkzeuge in einem Fenster: ein Texteditor, ein Bildeditor, eine Zwischenablage-Anzeige, ein Notizbuch und eine Stoppuhr.</translation>
    </message>
    <message>
        <source>RTF documents and pictures to open.</source>
        <translation>Zu öffnende RTF-Dokumente und Bilder.</translation>
    </message>
    <message>
        <source>Try &quot;%1 --help&quot;.</source>
        <translation>Siehe „%1 --help“.</translation>
    </message>
</context>
<context>
    <name>platform::KeyedToolbar</name>
    <message>
        <source>More buttons</source>
        <translation>Weitere Schaltflächen</translation>
    </message>
</context>
<context>
    <name>platform::PictureBox</name>
    <message>
        <source>Zoom %1%, the whole picture of %2 by %3 pixels</source>
        <translation>Zoom %1 %, das ganze Bild von %2 mal %3 Pixeln</translation>
    </message>
    <message>
        <source>Zoom %1%, pixels %2 to %3 across and %4 to %5 down of %6 by %7</source>
        <translation>Zoom %1 %, Pixel %2 bis %3 waagerecht und %4 bis %5 senkrecht von %6 mal %7</translation>
    </message>
</context>
<context>
    <name>platform::ProgressPanel</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>platform::Recovery</name>
    <message>
        <source>The folder %1 could not be written: %2</source>
        <translation>In den Ordner %1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The folder %1 could not be made: %2</source>
        <translation>Der Ordner %1 konnte nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>The folder %1 could not be opened: %2</source>
        <translation>Der Ordner %1 konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>The folder %1 belongs to another user.</source>
        <translation>Der Ordner %1 gehört einem anderen Benutzer.</translation>
    </message>
    <message>
        <source>The copy could not be written.</source>
        <translation>Die Kopie konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>it is a link, not a copy</source>
        <translation>sie ist ein Verweis, keine Kopie</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>sie ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>The changes are not saved, and they cannot be kept aside: %1

Save them before the window closes?</source>
        <translation>Die Änderungen sind nicht gespeichert und können nicht beiseitegelegt werden: %1

Vor dem Schließen des Fensters speichern?</translation>
    </message>
</context>
<context>
    <name>platform::RichTextBox</name>
    <message>
        <source>The text on the clipboard has %1 lines: with them the document would be longer than the editor can show (about %2 lines at this size), so nothing was pasted.</source>
        <translation>Der Text in der Zwischenablage hat %1 Zeilen: Damit würde das Dokument länger, als der Editor anzeigen kann (etwa %2 Zeilen bei dieser Größe), daher wurde nichts eingefügt.</translation>
    </message>
    <message>
        <source>The text on the clipboard would need about %1 of memory to paste, and %2 is free, so nothing was pasted.</source>
        <translation>Zum Einfügen bräuchte der Text in der Zwischenablage etwa %1 Arbeitsspeicher, frei sind %2; daher wurde nichts eingefügt.</translation>
    </message>
    <message>
        <source>Pasting</source>
        <translation>Wird eingefügt</translation>
    </message>
    <message>
        <source>the document would need about %1 of memory to open, and %2 is free</source>
        <translation>das Dokument bräuchte zum Öffnen etwa %1 Arbeitsspeicher, frei sind %2</translation>
    </message>
    <message>
        <source>the file is not in Rich Text Format</source>
        <translation>die Datei ist nicht im Rich Text Format</translation>
    </message>
    <message>
        <source>its groups are nested more than %1 deep, more than can be read</source>
        <translation>seine Gruppen sind tiefer als %1 Ebenen verschachtelt, tiefer als gelesen werden kann</translation>
    </message>
    <message>
        <source>%1
Ctrl+click to open the link</source>
        <translation>%1
Strg+Klick öffnet den Link</translation>
    </message>
</context>
<context>
    <name>platform::Saving</name>
    <message>
        <source>Saving was cancelled: &quot;%1&quot; is as it was before.</source>
        <translation>Das Speichern wurde abgebrochen: „%1“ ist unverändert.</translation>
    </message>
</context>
<context>
    <name>platform::WindowButton</name>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>platform::files</name>
    <message>
        <source>Not a regular file</source>
        <translation>Keine reguläre Datei</translation>
    </message>
    <message>
        <source>the file could not be read first, so it was not changed</source>
        <translation>die Datei konnte vorher nicht gelesen werden und wurde daher nicht verändert</translation>
    </message>
    <message>
        <source>the file keeps its earlier content</source>
        <translation>die Datei behält ihren bisherigen Inhalt</translation>
    </message>
    <message>
        <source>the file is incomplete; its earlier content is kept in &quot;%1&quot; and is put back when it is next opened or saved</source>
        <translation>die Datei ist unvollständig; ihr bisheriger Inhalt liegt in „%1“ und wird beim nächsten Öffnen oder Speichern zurückgeholt</translation>
    </message>
    <message>
        <source>the file is incomplete</source>
        <translation>die Datei ist unvollständig</translation>
    </message>
    <message>
        <source>the new content is in place, but the disk did not confirm it</source>
        <translation>der neue Inhalt ist geschrieben, aber der Datenträger hat es nicht bestätigt</translation>
    </message>
    <message>
        <source>the entry is in the file, but the disk did not confirm it</source>
        <translation>der Eintrag steht in der Datei, aber der Datenträger hat es nicht bestätigt</translation>
    </message>
    <message>
        <source>part of the entry is in the file until the next entry is added</source>
        <translation>ein Teil des Eintrags steht in der Datei, bis der nächste Eintrag hinzugefügt wird</translation>
    </message>
    <message>
        <source>part of the entry may be in the file</source>
        <translation>ein Teil des Eintrags steht womöglich in der Datei</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot;: %3</source>
        <extracomment>The operation (&quot;The picture could not be saved as&quot;), the file&apos;s path and the reason</extracomment>
        <translation>%1 „%2“: %3</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <extracomment>The reason a file could not be written, then what became of the file</extracomment>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>platform::pictures</name>
    <message>
        <source>Damaged or unsupported bitmap</source>
        <translation>Beschädigte oder nicht unterstützte Bitmap</translation>
    </message>
    <message>
        <source>Picture larger than %1 pixels on a side</source>
        <translation>Bild größer als %1 Pixel pro Seite</translation>
    </message>
    <message>
        <source>Not enough memory for the picture</source>
        <translation>Nicht genug Speicher für das Bild</translation>
    </message>
    <message>
        <source>More scans than a real JPEG picture has</source>
        <translation>Mehr Scans, als ein echtes JPEG-Bild hat</translation>
    </message>
</context>
</TS>
