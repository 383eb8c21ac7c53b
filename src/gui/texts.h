// Every text of the window in English and Spanish, keyed by name.
//
// A text is picked when it is drawn, so a change of language shows on the next frame. Texts with
// values in them are put together where they are used, from these pieces and a pattern that is
// the same in both languages. Texts that other parts of the launcher hand to the window (the PC
// check's details, the disc verdict, stage names, error messages) are English only and are not
// listed here.
#pragma once

#include <span>
#include <string_view>

#include "gui/language.h"

namespace palmshore {

struct LocalText {
    std::string_view name;
    const char* english;
    const char* spanish;

    const char* in(Language language) const { return language == Language::Spanish ? spanish : english; }
    // In the language of the window.
    const char* text() const { return in(current_language()); }
};

// X(name, English, Spanish)
#define PALMSHORE_WINDOW_TEXTS(X) \
    /* Side panel and title strip */ \
    X(your_disc, "Your disc", "Tu disco") \
    X(your_pc, "Your PC", "Tu PC") \
    X(build, "Build", "Construir") \
    X(play_step, "Play!", "¡A jugar!") \
    X(development_toolchain, "development toolchain", "herramientas de desarrollo") \
    X(open_data_folder, "Open data folder", "Abrir carpeta de datos") \
    X(open_data_folder_hover, "Where the tools, the game data and the build are kept.", "Donde se guardan las herramientas, los datos del juego y la compilación.") \
    X(support, "Support", "Apoyar") \
    X(buy_cafecito, "Buy me a Cafecito", "Invitar un Cafecito") \
    X(support_kofi, "Support on Ko-fi", "Apoyar en Ko-fi") \
    X(minimise, "Minimise", "Minimizar") \
    X(close, "Close", "Cerrar") \
    X(update_available, "Update available", "Actualización disponible") \
    X(updating, "Updating…", "Actualizando…") \
    X(available_after_build, "Available when the build finishes.", "Disponible cuando termine la compilación.") \
    /* Disc screen */ \
    X(disc_intro, "Palmshore Native builds the game on this PC from a dump of your own disc. Nothing from the game is downloaded or shared.", "Palmshore Native arma el juego en esta PC a partir de la copia de tu propio disco. No se descarga ni se comparte nada del juego.") \
    X(choose_disc_image, "Choose disc image…", "Elegir imagen del disco…") \
    X(disc_dialog_title, "Choose your Marooned Isle disc image", "Elegí la imagen de tu disco de Isla Varada") \
    X(wii_disc_image_filter, "Wii disc image", "Imagen de disco de Wii") \
    X(all_files_filter, "All files", "Todos los archivos") \
    X(drop_note, "or drop it on this window · ISO, WBFS, RVZ, WIA, CISO or GCZ", "o arrastrala a esta ventana · ISO, WBFS, RVZ, WIA, CISO o GCZ") \
    X(reading_disc, "Reading the disc…", "Leyendo el disco…") \
    X(not_a_disc_image, "This file could not be read as a disc image", "Este archivo no se pudo leer como imagen de disco") \
    X(format, "Format", "Formato") \
    X(disc_revision, "Disc revision", "Revisión del disco") \
    X(game_data, "Game data", "Datos del juego") \
    X(files, "files", "archivos") \
    X(continue_, "Continue", "Continuar") \
    /* PC check screen */ \
    X(pc_intro, "The game is compiled on this PC, once. This is what it needs:", "El juego se compila en esta PC una sola vez. Esto es lo que necesita:") \
    X(build_will_run, "The build will run", "La compilación va a usar") \
    X(jobs_in_parallel, "jobs in parallel on this PC.", "tareas en paralelo en esta PC.") \
    X(data_folder, "Data folder", "Carpeta de datos") \
    X(data_folder_note, "The tools, the game data and the build go here. Your settings and saves stay in your user profile.", "Acá van las herramientas, los datos del juego y la compilación. Tus ajustes y partidas guardadas quedan en tu perfil de usuario.") \
    X(change_folder, "Change…", "Cambiar…") \
    X(use_other_drive, "Use a folder on another drive…", "Usar una carpeta en otra unidad…") \
    X(folder_dialog_title, "Where should Palmshore Native keep its files?", "¿Dónde guarda Palmshore Native sus archivos?") \
    X(check_again, "Check again", "Volver a comprobar") \
    X(back, "Back", "Volver") \
    X(memory, "Memory", "Memoria") \
    X(processor, "Processor", "Procesador") \
    X(disk_space, "Disk space", "Espacio en disco") \
    X(smart_app_control, "Smart App Control", "Control inteligente de aplicaciones") \
    X(smart_app_control_on, "On: it blocks the compiler that the build downloads, so the game cannot be built while it is on", "Activado: bloquea el compilador que descarga la compilación, así que el juego no se puede construir mientras siga activado") \
    X(smart_app_control_evaluation, "Evaluation: it blocks nothing now, but Windows may turn it on later", "En evaluación: ahora no bloquea nada, pero Windows puede activarlo más adelante") \
    X(smart_app_control_off, "Off", "Desactivado") \
    /* Before the first build */ \
    X(before_first_build, "Before the first build", "Antes de la primera compilación") \
    X(download_row, "Download", "Descarga") \
    X(about, "About", "Unos") \
    X(plus_a_little_more, " (plus a little more)", " (y un poco más)") \
    X(download_what, ": the compiler, CMake, Ninja and the libraries the game uses.", ": el compilador, CMake, Ninja y las bibliotecas que usa el juego.") \
    X(nothing_to_download, "Nothing: the build tools are already on this PC.", "Nada: las herramientas ya están en esta PC.") \
    X(nothing_to_download_dev, "Nothing (development toolchain from the source checkout).", "Nada (herramientas de desarrollo del código fuente).") \
    X(time, "Time", "Tiempo") \
    X(roughly, "Roughly", "Unos") \
    X(minutes_on_this_pc, "minutes on this PC", "minutos en esta PC") \
    X(parallel_jobs, "parallel jobs", "tareas en paralelo") \
    X(first_build_note, "Only the first build takes this long; updates rebuild only what changed.", "Solo la primera vez tarda tanto; las actualizaciones rehacen solo lo que cambió.") \
    X(disk, "Disk", "Disco") \
    X(in, "in", "en") \
    X(your_game, "Your game", "Tu juego") \
    X(your_game_note, "The game data and the compiled game stay on this PC. Do not share them.", "Los datos del juego y el juego compilado quedan en esta PC. No los compartas.") \
    X(antivirus_tip, "Tip: real-time antivirus scanning slows the build down a lot. You can add the data folder above to your antivirus exclusions; the launcher does not change any security setting.", "Consejo: el análisis en tiempo real del antivirus hace la compilación mucho más lenta. Podés agregar la carpeta de datos a las exclusiones del antivirus; el launcher no cambia ningún ajuste de seguridad.") \
    X(start, "Start", "Empezar") \
    /* Build progress and failure */ \
    X(building_the_game, "Building the game", "Construyendo el juego") \
    X(done, "Done", "Listo") \
    X(stopped, "Stopped", "Detenido") \
    X(build_stopped, "The build stopped", "La compilación se detuvo") \
    X(about_time_left, "about", "faltan unos") \
    X(failed, "Failed", "Falló") \
    X(cancel, "Cancel", "Cancelar") \
    X(more_log_lines, "More log lines", "Más líneas del registro") \
    X(retry, "Retry", "Reintentar") \
    X(copy_log, "Copy log", "Copiar registro") \
    X(copied, "Copied", "Copiado") \
    X(log_not_copied, "The log could not be copied; open the log folder instead.", "No se pudo copiar el registro; abrí la carpeta del registro.") \
    X(open_log_folder, "Open log folder", "Abrir carpeta del registro") \
    X(next_run_continues, "The next run continues from the stage that was stopped.", "La próxima vez sigue desde el paso que se detuvo.") \
    /* The game is ready */ \
    X(game_is_ready, "The game is ready", "¡El juego está listo!") \
    X(installed_in, "It was built on this PC and installed in:", "Se armó en esta PC y quedó instalado en:") \
    X(play, "Play", "Jugar") \
    X(back_to_start, "Back to start", "Volver al inicio") \
    /* Ready to play */ \
    X(ready_to_play, "Ready to play", "Listo para jugar") \
    X(game_installed, "The game is installed on this PC.", "El juego está instalado en esta PC.") \
    X(launcher_updated_to, "The launcher was updated to version", "El launcher se actualizó a la versión") \
    X(rebuild_for_fixes, "Rebuild the game to get the fixes; only what changed is compiled again.", "Rearmá el juego para tener los arreglos; solo se vuelve a compilar lo que cambió.") \
    X(update_the_game, "Update the game", "Actualizar el juego") \
    X(built_from, "Built from:", "Armado a partir de:") \
    X(built_today, "Built today.", "Armado hoy.") \
    X(built_yesterday, "Built yesterday.", "Armado ayer.") \
    X(built_days_before, "Built", "Armado hace") \
    X(days_ago, "days ago.", "días.") \
    X(update_rebuild, "Update / rebuild", "Actualizar / reconstruir") \
    X(update_rebuild_hover, "Re-run every stage; unchanged stages are skipped.", "Vuelve a correr cada paso; los que no cambiaron se saltean.") \
    X(use_another_disc, "Use another disc image", "Usar otra imagen del disco") \
    X(create_shortcut, "Create a desktop shortcut", "Crear acceso directo en el escritorio") \
    X(create_shortcut_hover, "Checks for updates, then opens the game.", "Busca actualizaciones y después abre el juego.") \
    X(shortcut_created, "A shortcut is on your desktop.", "Hay un acceso directo en tu escritorio.") \
    /* Update panel */ \
    X(new_version_available, "New version available:", "Hay una versión nueva:") \
    X(update, "Update", "Actualizar") \
    X(downloading_launcher, "Downloading the new launcher…", "Descargando el launcher nuevo…") \
    X(update_note, "The launcher updates itself, then rebuilds the game with only what changed.", "El launcher se actualiza solo y después rearma el juego con solo lo que cambió.") \
    X(open_release_page, "Open the release page", "Abrir la página de la versión") \
    X(download_release_note, "This launcher does not update itself: download the new release from its page.", "Este launcher no se actualiza solo: descargá la versión nueva desde su página.") \
    /* Messages */ \
    X(source_package_missing, "The game's source package was not found next to the launcher.", "No se encontró el paquete del código del juego junto al launcher.")

namespace texts {
#define PALMSHORE_DEFINE_TEXT(name, english, spanish) inline constexpr LocalText name{#name, english, spanish};
PALMSHORE_WINDOW_TEXTS(PALMSHORE_DEFINE_TEXT)
#undef PALMSHORE_DEFINE_TEXT
}  // namespace texts

// The whole table, for checks that must hold for every text (the fonts cover every character).
std::span<const LocalText> all_window_texts();

}  // namespace palmshore
