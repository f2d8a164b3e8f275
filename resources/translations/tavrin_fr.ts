<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>ClipForm</name>
    <message>
        <source>Clipboard text</source>
        <translation>Texte du presse-papiers</translation>
    </message>
    <message>
        <source>Clear Clipboard</source>
        <translation>Vider le presse-papiers</translation>
    </message>
    <message>
        <source>The program that holds the clipboard did not answer, so nothing is shown.</source>
        <translation>Le programme qui détient le presse-papiers n’a pas répondu&#xa0;: rien n’est affiché.</translation>
    </message>
</context>
<context>
    <name>NotesForm</name>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>&amp;Default Date</source>
        <translation>&amp;Date par défaut</translation>
    </message>
    <message>
        <source>&amp;Add Entry</source>
        <translation>&amp;Ajouter l’entrée</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>Add Entry</source>
        <translation>Ajouter l’entrée</translation>
    </message>
    <message>
        <source>The entry could not be added to</source>
        <translation>Impossible d’ajouter l’entrée à</translation>
    </message>
</context>
<context>
    <name>Orq</name>
    <message>
        <source>Kept work</source>
        <translation>Travail conservé</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurer</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Work cannot be kept</source>
        <translation>Le travail ne peut pas être conservé</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Outils</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>a text from %1</source>
        <translation>un texte du %1</translation>
    </message>
    <message>
        <source>a picture from %1</source>
        <translation>une image du %1</translation>
    </message>
    <message>
        <source>Unsaved work was kept when the suite last ended: %1.</source>
        <translation>Du travail non enregistré a été conservé à la dernière fermeture de la suite&#xa0;: %1.</translation>
    </message>
    <message>
        <source> and </source>
        <translation> et </translation>
    </message>
    <message>
        <source>The kept text from %1 could not be restored: %2.</source>
        <translation>Le texte conservé du %1 n’a pas pu être restauré&#xa0;: %2.</translation>
    </message>
    <message>
        <source>The kept picture from %1 could not be restored: %2.</source>
        <translation>L’image conservée du %1 n’a pas pu être restaurée&#xa0;: %2.</translation>
    </message>
    <message>
        <source>Unsaved work cannot be kept aside: %1. Until it can, closing a window with unsaved work asks first.</source>
        <translation>Le travail non enregistré ne peut pas être mis de côté&#xa0;: %1. Tant qu’il ne peut pas l’être, fermer une fenêtre dont le travail n’est pas enregistré pose d’abord la question.</translation>
    </message>
    <message>
        <source>%1 texts were kept in all, from %2 to %3. Restore brings back the newest; Discard removes all %1.</source>
        <translation>En tout, %1 textes ont été conservés, du %2 au %3. Restaurer rétablit le plus récent&#xa0;; Supprimer enlève les %1.</translation>
    </message>
    <message>
        <source>%1 pictures were kept in all, from %2 to %3. Restore brings back the newest; Discard removes all %1.</source>
        <translation>En tout, %1 images ont été conservées, du %2 au %3. Restaurer rétablit la plus récente&#xa0;; Supprimer enlève les %1.</translation>
    </message>
    <message>
        <source>%1 copies were kept in all, from %2 to %3 (texts: %4, pictures: %5). Restore brings back the newest text and picture; Discard removes all %1.</source>
        <translation>En tout, %1 copies ont été conservées, du %2 au %3 (textes&#xa0;: %4, images&#xa0;: %5). Restaurer rétablit le texte et l’image les plus récents&#xa0;; Supprimer enlève les %1.</translation>
    </message>
    <message>
        <source>Unsaved work was kept when its window closed: %1.</source>
        <translation>Du travail non enregistré a été conservé à la fermeture de sa fenêtre&#xa0;: %1.</translation>
    </message>
    <message>
        <source>Unsaved work was kept: %1.</source>
        <translation>Du travail non enregistré a été conservé&#xa0;: %1.</translation>
    </message>
    <message>
        <source>Neither the text editor nor the picture editor opens %1.</source>
        <translation>Ni l’éditeur de texte ni l’éditeur d’images n’ouvre %1.</translation>
    </message>
    <message>
        <source>One document and one picture open at a time; not opened: %1.</source>
        <translation>Un document et une image s’ouvrent à la fois&#xa0;; non ouverts&#xa0;: %1.</translation>
    </message>
    <message>
        <source>Not opened while the editor finishes its work: %1.</source>
        <translation>Non ouverts pendant que l’éditeur termine son travail&#xa0;: %1.</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
</context>
<context>
    <name>PaintForm</name>
    <message>
        <source>pure red</source>
        <translation>rouge pur</translation>
    </message>
    <message>
        <source>light red</source>
        <translation>rouge clair</translation>
    </message>
    <message>
        <source>yellow</source>
        <translation>jaune</translation>
    </message>
    <message>
        <source>light green</source>
        <translation>vert clair</translation>
    </message>
    <message>
        <source>dark green</source>
        <translation>vert foncé</translation>
    </message>
    <message>
        <source>pure blue</source>
        <translation>bleu pur</translation>
    </message>
    <message>
        <source>navy</source>
        <translation>bleu marine</translation>
    </message>
    <message>
        <source>purple</source>
        <translation>pourpre</translation>
    </message>
    <message>
        <source>violet</source>
        <translation>violet</translation>
    </message>
    <message>
        <source>magenta</source>
        <translation>magenta</translation>
    </message>
    <message>
        <source>pale violet</source>
        <translation>violet pâle</translation>
    </message>
    <message>
        <source>brown</source>
        <translation>brun</translation>
    </message>
    <message>
        <source>rust</source>
        <translation>rouille</translation>
    </message>
    <message>
        <source>orange</source>
        <translation>orange</translation>
    </message>
    <message>
        <source>light orange</source>
        <translation>orange clair</translation>
    </message>
    <message>
        <source>pink</source>
        <translation>rose</translation>
    </message>
    <message>
        <source>dark purple</source>
        <translation>pourpre foncé</translation>
    </message>
    <message>
        <source>white</source>
        <translation>blanc</translation>
    </message>
    <message>
        <source>New Image</source>
        <translation>Nouvelle image</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Ouvrir un fichier</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Enregistrer le fichier</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Pencil</source>
        <translation>Crayon</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Ligne</translation>
    </message>
    <message>
        <source>Picture commands</source>
        <translation>Commandes de l’image</translation>
    </message>
    <message>
        <source>Palette</source>
        <translation>Palette</translation>
    </message>
    <message>
        <source>Current colour</source>
        <translation>Couleur actuelle</translation>
    </message>
    <message>
        <source>More...</source>
        <translation>Autres…</translation>
    </message>
    <message>
        <source>Pen width</source>
        <translation>Épaisseur du crayon</translation>
    </message>
    <message>
        <source>Canvas</source>
        <translation>Zone de dessin</translation>
    </message>
    <message>
        <source>Tool chooser</source>
        <translation>Choix de l’outil</translation>
    </message>
    <message>
        <source>Please select a tool...</source>
        <translation>Choisissez un outil…</translation>
    </message>
    <message>
        <source>red %1, green %2, blue %3</source>
        <translation>rouge %1, vert %2, bleu %3</translation>
    </message>
    <message>
        <source>1 pixel</source>
        <translation>1 pixel</translation>
    </message>
    <message>
        <source>%1 pixels</source>
        <translation>%1 pixels</translation>
    </message>
    <message>
        <source>Opening %1</source>
        <translation>Ouverture de %1</translation>
    </message>
    <message>
        <source>The picture could not be saved as</source>
        <translation>Impossible d’enregistrer l’image sous</translation>
    </message>
    <message>
        <source>Resize</source>
        <translation>Redimensionner</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a number.</source>
        <translation>«&#xa0;%1&#xa0;» n’est pas un nombre.</translation>
    </message>
    <message>
        <source>%1 twips is outside the allowed range: from %2 to %3 twips (1 to %4 pixels inside the border).</source>
        <translation>%1 twips est hors de la plage autorisée&#xa0;: de %2 à %3 twips (1 à %4 pixels à l’intérieur de la bordure).</translation>
    </message>
    <message>
        <source>Please enter the new Width</source>
        <translation>Veuillez saisir la nouvelle largeur</translation>
    </message>
    <message>
        <source>Please enter the new Height</source>
        <translation>Veuillez saisir la nouvelle hauteur</translation>
    </message>
    <message>
        <source>Restoring the kept picture</source>
        <translation>Restauration de l’image conservée</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Enregistrement de %1</translation>
    </message>
    <message>
        <source>All pictures (%1)</source>
        <translation>Toutes les images (%1)</translation>
    </message>
    <message>
        <source>Keeping the picture aside</source>
        <translation>Mise de côté de l’image</translation>
    </message>
    <message>
        <source>The picture could not be opened from</source>
        <translation>L’image n’a pas pu être ouverte depuis</translation>
    </message>
</context>
<context>
    <name>TextForm</name>
    <message>
        <source>Document</source>
        <translation>Document</translation>
    </message>
    <message>
        <source>Remove Selection</source>
        <translation>Supprimer la sélection</translation>
    </message>
    <message>
        <source>Insert File Name</source>
        <translation>Insérer un nom de fichier</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>Gras</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>Italique</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>Souligné</translation>
    </message>
    <message>
        <source>Align Left</source>
        <translation>Aligner à gauche</translation>
    </message>
    <message>
        <source>Centre</source>
        <translation>Centrer</translation>
    </message>
    <message>
        <source>Align Right</source>
        <translation>Aligner à droite</translation>
    </message>
    <message>
        <source>Size +</source>
        <translation>T. +</translation>
    </message>
    <message>
        <source>Size -</source>
        <translation>T. -</translation>
    </message>
    <message>
        <source>font</source>
        <translation>Police</translation>
    </message>
    <message>
        <source>Text Colour</source>
        <translation>Couleur du texte</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Imprimer</translation>
    </message>
    <message>
        <source>Rich Text (*.rtf)</source>
        <translation>Texte enrichi (*.rtf)</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Coller</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Édition</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Nouveau</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Couper</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Enregistrement de %1</translation>
    </message>
    <message>
        <source>The document could not be saved as</source>
        <translation>Impossible d’enregistrer le document sous</translation>
    </message>
    <message>
        <source>There is no default printer, so nothing was printed. Set up a printer and try again.</source>
        <translation>Aucune imprimante par défaut n’est configurée&#xa0;: rien n’a été imprimé. Configurez une imprimante et réessayez.</translation>
    </message>
    <message>
        <source>The document has changed since it was last saved. Discard the changes?</source>
        <translation>Le document a été modifié depuis son dernier enregistrement. Abandonner les modifications&#xa0;?</translation>
    </message>
    <message>
        <source>Opening %1</source>
        <translation>Ouverture de %1</translation>
    </message>
    <message>
        <source>The document could not be opened from</source>
        <translation>Impossible d’ouvrir le document</translation>
    </message>
    <message>
        <source>Restoring the kept text</source>
        <translation>Restauration du texte conservé</translation>
    </message>
    <message>
        <source>headers and footers</source>
        <translation>des en-têtes et pieds de page</translation>
    </message>
    <message>
        <source>footnotes</source>
        <translation>des notes de bas de page</translation>
    </message>
    <message>
        <source>fields other than links</source>
        <translation>des champs autres que des liens</translation>
    </message>
    <message>
        <source>section breaks</source>
        <translation>des sauts de section</translation>
    </message>
    <message>
        <source>drawings and text boxes</source>
        <translation>des dessins et des zones de texte</translation>
    </message>
    <message>
        <source>embedded objects</source>
        <translation>des objets incorporés</translation>
    </message>
    <message>
        <source>the places of floating pictures</source>
        <translation>l’emplacement des images flottantes</translation>
    </message>
    <message>
        <source>pictures it could not read</source>
        <translation>des images illisibles</translation>
    </message>
    <message>
        <source>The file this document came from held %1, which this editor cannot keep: the saved document will be without them. Save it under another name, so that the file keeps them?</source>
        <translation>Le fichier dont provient ce document contenait %1, que cet éditeur ne peut pas conserver&#xa0;: le document enregistré en sera privé. L’enregistrer sous un autre nom, pour que le fichier les garde&#xa0;?</translation>
    </message>
    <message>
        <source>Save Under Another Name...</source>
        <translation>Enregistrer sous un autre nom…</translation>
    </message>
    <message>
        <source>Open Link</source>
        <translation>Ouvrir le lien</translation>
    </message>
    <message>
        <source>The link leads to %1, which is not a web or mail address, so it was not opened.</source>
        <translation>Le lien mène à %1, qui n’est ni une adresse web ni une adresse de messagerie&#xa0;: il n’a donc pas été ouvert.</translation>
    </message>
    <message>
        <source>No program of the desktop could open %1.</source>
        <translation>Aucun programme du bureau n’a pu ouvrir %1.</translation>
    </message>
    <message>
        <source>links to addresses of over four million characters</source>
        <translation>des liens vers des adresses de plus de quatre millions de caractères</translation>
    </message>
    <message>
        <source>tables nested more than five deep</source>
        <translation>des tableaux imbriqués sur plus de cinq niveaux</translation>
    </message>
</context>
<context>
    <name>TimerForm</name>
    <message>
        <source>Stopwatch</source>
        <translation>Chronomètre</translation>
    </message>
    <message>
        <source>&amp;StartTiming</source>
        <translation>&amp;Démarrer</translation>
    </message>
    <message>
        <source>&amp;End Timing</source>
        <translation>&amp;Arrêter</translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation>Début</translation>
    </message>
    <message>
        <source>End Time</source>
        <translation>Fin</translation>
    </message>
    <message>
        <source>Elapsed Time</source>
        <translation>Durée</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Five everyday tools in one window: a rich-text editor, a picture editor, a clipboard viewer, a notes journal and a stopwatch.</source>
        <translation>Cinq outils de tous les jours dans une fenêtre&#xa0;: un éditeur de texte, un éditeur d’images, un visualiseur du presse-papiers, un journal de notes et un chronomètre.</translation>
    </message>
    <message>
        <source>RTF documents and pictures to open.</source>
        <translation>Documents RTF et images à ouvrir.</translation>
    </message>
    <message>
        <source>Try &quot;%1 --help&quot;.</source>
        <translation>Essayez «&#xa0;%1 --help&#xa0;».</translation>
    </message>
</context>
<context>
    <name>platform::KeyedToolbar</name>
    <message>
        <source>More buttons</source>
        <translation>Autres boutons</translation>
    </message>
</context>
<context>
    <name>platform::PictureBox</name>
    <message>
        <source>Zoom %1%, the whole picture of %2 by %3 pixels</source>
        <translation>Zoom %1 %, l’image entière de %2 sur %3 pixels</translation>
    </message>
    <message>
        <source>Zoom %1%, pixels %2 to %3 across and %4 to %5 down of %6 by %7</source>
        <translation>Zoom %1 %, pixels %2 à %3 en largeur et %4 à %5 en hauteur sur %6 par %7</translation>
    </message>
</context>
<context>
    <name>platform::ProgressPanel</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>platform::Recovery</name>
    <message>
        <source>The folder %1 could not be written: %2</source>
        <translation>Impossible d’écrire dans le dossier %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>The folder %1 could not be made: %2</source>
        <translation>Impossible de créer le dossier %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>The folder %1 could not be opened: %2</source>
        <translation>Impossible d’ouvrir le dossier %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>The folder %1 belongs to another user.</source>
        <translation>Le dossier %1 appartient à un autre utilisateur.</translation>
    </message>
    <message>
        <source>The copy could not be written.</source>
        <translation>La copie n’a pas pu être écrite.</translation>
    </message>
    <message>
        <source>it is a link, not a copy</source>
        <translation>c’est un lien, pas une copie</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>ce n’est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>The changes are not saved, and they cannot be kept aside: %1

Save them before the window closes?</source>
        <translation>Les modifications ne sont pas enregistrées et ne peuvent pas être mises de côté&#xa0;: %1

Les enregistrer avant que la fenêtre ne se ferme&#xa0;?</translation>
    </message>
</context>
<context>
    <name>platform::RichTextBox</name>
    <message>
        <source>The text on the clipboard has %1 lines: with them the document would be longer than the editor can show (about %2 lines at this size), so nothing was pasted.</source>
        <translation>Le texte du presse-papiers compte %1 lignes&#xa0;: le document serait alors plus long que ce que l’éditeur peut afficher (environ %2 lignes à cette taille), donc rien n’a été collé.</translation>
    </message>
    <message>
        <source>The text on the clipboard would need about %1 of memory to paste, and %2 is free, so nothing was pasted.</source>
        <translation>Coller le texte du presse-papiers demanderait environ %1 de mémoire, et %2 sont libres&#xa0;: rien n’a été collé.</translation>
    </message>
    <message>
        <source>Pasting</source>
        <translation>Collage en cours</translation>
    </message>
    <message>
        <source>the document would need about %1 of memory to open, and %2 is free</source>
        <translation>le document demanderait environ %1 de mémoire pour s’ouvrir, et %2 sont libres</translation>
    </message>
    <message>
        <source>the file is not in Rich Text Format</source>
        <translation>le fichier n’est pas au format RTF</translation>
    </message>
    <message>
        <source>its groups are nested more than %1 deep, more than can be read</source>
        <translation>ses groupes sont imbriqués sur plus de %1 niveaux, plus qu’il n’est possible d’en lire</translation>
    </message>
    <message>
        <source>%1
Ctrl+click to open the link</source>
        <translation>%1
Ctrl+clic pour ouvrir le lien</translation>
    </message>
</context>
<context>
    <name>platform::Saving</name>
    <message>
        <source>Saving was cancelled: &quot;%1&quot; is as it was before.</source>
        <translation>Enregistrement annulé : « %1 » est resté tel quel.</translation>
    </message>
</context>
<context>
    <name>platform::WindowButton</name>
    <message>
        <source>Minimize</source>
        <translation>Réduire</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurer</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>platform::files</name>
    <message>
        <source>Not a regular file</source>
        <translation>Pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>the file could not be read first, so it was not changed</source>
        <translation>le fichier n’a pas pu être lu au préalable, il n’a donc pas été modifié</translation>
    </message>
    <message>
        <source>the file keeps its earlier content</source>
        <translation>le fichier garde son contenu précédent</translation>
    </message>
    <message>
        <source>the file is incomplete; its earlier content is kept in &quot;%1&quot; and is put back when it is next opened or saved</source>
        <translation>le fichier est incomplet&#xa0;; son contenu précédent est conservé dans «&#xa0;%1&#xa0;» et sera remis en place à la prochaine ouverture ou au prochain enregistrement</translation>
    </message>
    <message>
        <source>the file is incomplete</source>
        <translation>le fichier est incomplet</translation>
    </message>
    <message>
        <source>the new content is in place, but the disk did not confirm it</source>
        <translation>le nouveau contenu est en place, mais le disque ne l’a pas confirmé</translation>
    </message>
    <message>
        <source>the entry is in the file, but the disk did not confirm it</source>
        <translation>l’entrée est dans le fichier, mais le disque ne l’a pas confirmé</translation>
    </message>
    <message>
        <source>part of the entry is in the file until the next entry is added</source>
        <translation>une partie de l’entrée reste dans le fichier jusqu’à l’ajout de l’entrée suivante</translation>
    </message>
    <message>
        <source>part of the entry may be in the file</source>
        <translation>une partie de l’entrée est peut-être dans le fichier</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot;: %3</source>
        <extracomment>The operation (&quot;The picture could not be saved as&quot;), the file&apos;s path and the reason</extracomment>
        <translation>%1 «&#xa0;%2&#xa0;»&#xa0;: %3</translation>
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
        <translation>Image bitmap endommagée ou non prise en charge</translation>
    </message>
    <message>
        <source>Picture larger than %1 pixels on a side</source>
        <translation>Image de plus de %1 pixels de côté</translation>
    </message>
    <message>
        <source>Not enough memory for the picture</source>
        <translation>Mémoire insuffisante pour l’image</translation>
    </message>
    <message>
        <source>More scans than a real JPEG picture has</source>
        <translation>Plus de balayages qu’une véritable image JPEG n’en contient</translation>
    </message>
</context>
</TS>
