; BAGHAUL.COM: the router called from inside a DOS emulator (DOSBox) or a
; DOS machine whose drive C: is the host's machine folder.
;
; It hands the call to the host side (baghaul-bridge) through files in
; C:\BAGHAUL\, waits for the answer, writes the router's console bytes to its
; own standard output and ends with the router's exit status:
;
;  1. C:\BAGHAUL\name (a unique name made by DOS) gets the request, text
;     lines ended by CR LF:
;        BAGHAUL REQUEST 1
;        DRIVE C            the current drive
;        GTPATH C:\GT       the value of GTPATH (empty when it is not set)
;        COMSPEC Z:\COMMAND.COM
;        TAIL DEBUG         the command tail, control characters as blanks
;  2. name.RPY is made empty, so that the emulator knows its name before
;     the host puts the reply in its place (DOSBox does not see names the
;     host makes until its drive cache is cleared);
;  3. name is renamed to name.REQ: the host side sees a whole request or
;     none.
;  4. Once per clock tick name.RPY is read: empty, the reply is still to
;     come; otherwise "STATUS nnn" CR LF, then the console bytes.
;  5. With no reply after the wait (BAGHAULWAIT seconds, 30 by default),
;     name.REQ is erased. When that succeeds no host side took the request:
;     the line msg_give_up, status 250. When the file is not found, the host
;     side has taken the request (it renames it) and the run goes on: the
;     wait lasts until the reply comes.
;  6. name.RPY is erased and Z:\RESCAN.COM, where there is one, clears the
;     emulator's drive cache (its line going to NUL) for the current drive
;     and the drive of GTPATH, so that DIR shows the bags as the router
;     left them.
;
; Exit statuses of its own: 250 when no host side answered or the request
; could not be written; 251 when the reply cannot be read.

        cpu     8086
        org     100h

STATUS_NO_HOST  equ     250
STATUS_BAD_REPLY equ    251
TICKS_PER_10S   equ     182             ; the BIOS clock ticks 18.2 times a second
DEFAULT_WAIT    equ     30              ; seconds
MAX_WAIT        equ     3600

start:
        mov     sp, stack_top
        ; Keep only this program's own memory: the rest stays free for
        ; RESCAN.COM and for whatever the host starts after.
        mov     bx, (image_end - start + 100h + 15) / 16
        mov     ah, 4Ah
        int     21h

        call    build_request
        call    send_request
        jc      no_folder
        call    wait_for_reply
        jc      give_up
        call    copy_reply
        jc      bad_reply
        mov     [exit_status], al
        call    erase_reply
        call    rescan_drives
        mov     al, [exit_status]
        jmp     exit

no_folder:
        mov     dx, msg_no_folder
        call    print_line
        mov     al, STATUS_NO_HOST
        jmp     exit

give_up:
        call    erase_reply
        mov     dx, msg_give_up
        call    print_line
        mov     al, STATUS_NO_HOST
        jmp     exit

bad_reply:
        call    erase_reply
        mov     dx, msg_bad_reply
        call    print_line
        mov     al, STATUS_BAD_REPLY
exit:
        mov     ah, 4Ch
        int     21h

; ---- The request ----------------------------------------------------------

; Fills request[] and sets request_len.
build_request:
        mov     di, request
        mov     si, txt_head
        call    append_z
        ; DRIVE: the current drive's letter.
        mov     si, txt_drive
        call    append_z
        mov     ah, 19h
        int     21h
        add     al, 'A'
        mov     [current_drive], al
        stosb
        call    append_crlf
        ; GTPATH and COMSPEC from the environment.
        mov     si, txt_gtpath
        call    append_z
        mov     si, name_gtpath
        call    append_env
        call    append_crlf
        mov     si, txt_comspec
        call    append_z
        mov     si, name_comspec
        call    append_env
        call    append_crlf
        ; TAIL: the command tail (at most 127 bytes), control characters as blanks.
        mov     si, txt_tail
        call    append_z
        mov     si, 81h
        xor     ch, ch
        mov     cl, [80h]
        cmp     cl, 127
        jbe     .tail
        mov     cl, 127
.tail:  jcxz    .tail_done
.tail_byte:
        lodsb
        cmp     al, 13
        je      .tail_done
        cmp     al, ' '
        jae     .tail_keep
        mov     al, ' '
.tail_keep:
        stosb
        loop    .tail_byte
.tail_done:
        call    append_crlf
        sub     di, request
        mov     [request_len], di
        ret

; Appends the zero-ended text at SI to DI.
append_z:
        lodsb
        test    al, al
        jz      .done
        stosb
        jmp     append_z
.done:  ret

append_crlf:
        mov     ax, 0A0Dh
        stosw
        ret

; Appends the value of the environment variable whose zero-ended "NAME="
; is at SI (nothing when it is not set), at most 255 bytes, to DI.
append_env:
        call    find_env
        jc      .done
        push    ds
        mov     ds, dx
        mov     cx, 255
.byte:  lodsb
        test    al, al
        jz      .end
        stosb
        loop    .byte
.end:   pop     ds
.done:  ret

; Finds the variable whose zero-ended "NAME=" is at SI: DX:SI its value and
; carry clear, or carry set when it is not set.
find_env:
        mov     dx, [2Ch]               ; the environment's segment
        test    dx, dx
        jz      .none
        push    es
        push    di
        mov     es, dx
        xor     di, di
.entry: cmp     byte [es:di], 0         ; an empty string ends the environment
        je      .none_pop
        push    si
        push    di
.cmp:   lodsb
        test    al, al
        jz      .found                  ; the whole "NAME=" matched
        cmp     al, [es:di]
        jne     .differs
        inc     di
        jmp     .cmp
.found: mov     si, di
        pop     di
        pop     di                      ; drop the saved SI
        pop     di
        pop     es
        clc
        ret
.differs:
        pop     di
        pop     si
        mov     cx, 0FFFFh
        xor     al, al
        repne   scasb                   ; to the start of the next string
        cmp     di, 8000h
        jb      .entry
.none_pop:
        pop     di
        pop     es
.none:  stc
        ret

; Writes the request as C:\BAGHAUL\name, makes name.RPY and renames the
; request to name.REQ. Carry set when the folder cannot be written.
send_request:
        mov     ah, 5Ah                 ; create a file with a unique name
        xor     cx, cx
        mov     dx, path_base
        int     21h
        jc      .fail
        mov     bx, ax
        mov     ah, 40h
        mov     cx, [request_len]
        mov     dx, request
        int     21h
        jc      .fail_close
        cmp     ax, cx
        jne     .fail_close
        mov     ah, 3Eh
        int     21h
        ; path_req and path_rpy: the unique name with .REQ and .RPY.
        mov     si, path_base
        mov     di, path_req
        mov     bx, path_rpy
.copy:  lodsb
        test    al, al
        jz      .ext
        stosb
        mov     [bx], al
        inc     bx
        jmp     .copy
.ext:   mov     si, txt_req
        call    append_z
        mov     byte [di], 0
        mov     di, bx
        mov     si, txt_rpy
        call    append_z
        mov     byte [di], 0
        ; The reply's name, empty for now.
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, path_rpy
        int     21h
        jc      .fail_erase
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
        mov     ah, 56h
        mov     dx, path_base
        mov     di, path_req
        int     21h
        jc      .fail_erase
        clc
        ret
.fail_close:
        mov     ah, 3Eh
        int     21h
.fail_erase:
        mov     ah, 41h
        mov     dx, path_base
        int     21h
        mov     ah, 41h
        mov     dx, path_rpy
        int     21h
.fail:  stc
        ret

; ---- Waiting ------------------------------------------------------------

; Waits for a reply in name.RPY. Carry clear when one came (its handle in
; reply_handle, its first bytes in buffer, their count in buffer_len);
; carry set when no host side took the request in time (name.REQ erased).
wait_for_reply:
        call    wait_ticks_allowed
        mov     [ticks_left], ax
.poll:  call    try_reply
        jnc     .done
        cmp     word [ticks_left], 0
        je      .deadline
        dec     word [ticks_left]
        call    wait_tick
        jmp     .poll
.deadline:
        cmp     byte [taken], 0
        jne     .wait_on
        mov     ah, 41h
        mov     dx, path_req
        int     21h
        jnc     .none                   ; nobody took it: it is gone now
        cmp     ax, 2                   ; not found: the host side has renamed it
        jne     .none                   ; anything else: no host side can take it
        mov     byte [taken], 1         ; the host side has it; wait on
.wait_on:
        call    wait_tick
        jmp     .poll
.none:  stc
.done:  ret

; The ticks to wait for the host side: BAGHAULWAIT seconds (1 to 3600,
; DEFAULT_WAIT when unset or not a number), in AX.
wait_ticks_allowed:
        mov     si, name_wait
        call    find_env
        mov     ax, DEFAULT_WAIT
        jc      .ticks
        push    ds
        mov     ds, dx
        xor     ax, ax
        mov     cx, 5                   ; at most four digits count
.digit: mov     bl, [si]
        inc     si
        sub     bl, '0'
        cmp     bl, 9
        ja      .end
        dec     cx
        jz      .bad
        xor     bh, bh
        push    bx
        mov     bx, 10
        mul     bx                      ; at most three digits so far: no overflow
        pop     bx
        add     ax, bx
        jmp     .digit
.end:   cmp     byte [si-1], 0          ; the value ends after its digits
        jne     .bad
        test    ax, ax
        jz      .bad
        cmp     ax, MAX_WAIT
        jbe     .ok
.bad:   mov     ax, DEFAULT_WAIT
.ok:    pop     ds
.ticks: mov     bx, TICKS_PER_10S
        mul     bx                      ; seconds * 182 / 10 fits in 16 bits up to 3600
        mov     bx, 10
        div     bx
        ret

; Waits until the BIOS clock has ticked once.
wait_tick:
        push    ds
        xor     ax, ax
        mov     ds, ax
        mov     ax, [046Ch]
        sti
.hlt:   hlt
        cmp     ax, [046Ch]
        je      .hlt
        pop     ds
        ret

; Opens name.RPY and reads its first bytes. Carry clear when it holds
; something (the file stays open); carry set when it is empty or cannot be
; opened.
try_reply:
        mov     ax, 3D00h
        mov     dx, path_rpy
        int     21h
        jc      .not_yet
        mov     [reply_handle], ax
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, BUFFER_SIZE
        mov     dx, buffer
        int     21h
        jc      .close
        test    ax, ax
        jz      .close
        mov     [buffer_len], ax
        clc
        ret
.close: mov     ah, 3Eh
        int     21h
.not_yet:
        stc
        ret

; ---- The reply ----------------------------------------------------------

; Checks the "STATUS nnn" CR LF head of the reply in buffer, writes the rest
; of the reply to standard output and closes it. AL the status and carry
; clear, or carry set when the head is not as it must be.
copy_reply:
        mov     si, buffer
        mov     cx, [buffer_len]
        mov     di, txt_status
.head:  mov     al, [di]
        test    al, al
        jz      .number
        jcxz    .bad_near
        cmp     al, [si]
        jne     .bad_near
        inc     si
        inc     di
        dec     cx
        jmp     .head
.bad_near:
        jmp     .bad
.number:
        xor     dx, dx                  ; the status
        xor     bx, bx                  ; its digits
.digit: jcxz    .bad_near
        mov     al, [si]
        cmp     al, 13
        je      .cr
        sub     al, '0'
        cmp     al, 9
        ja      .bad_near
        inc     bx
        cmp     bx, 3
        ja      .bad_near
        push    ax
        mov     ax, 10
        mul     dx
        mov     dx, ax
        pop     ax
        xor     ah, ah
        add     dx, ax
        inc     si
        dec     cx
        jmp     .digit
.cr:    test    bx, bx
        jz      .bad
        cmp     dx, 255
        ja      .bad
        cmp     cx, 2
        jb      .bad
        cmp     byte [si+1], 10
        jne     .bad
        add     si, 2
        sub     cx, 2
        mov     [exit_status], dl
        ; The console bytes: what is left of the buffer, then the rest of the file.
.out:   jcxz    .more
        mov     dx, si
        mov     bx, 1
        mov     ah, 40h
        int     21h                     ; a console that cannot be written loses the bytes
.more:  mov     bx, [reply_handle]
        mov     ah, 3Fh
        mov     cx, BUFFER_SIZE
        mov     dx, buffer
        int     21h
        jc      .bad
        mov     cx, ax
        mov     si, buffer
        test    cx, cx
        jnz     .out
        mov     bx, [reply_handle]
        mov     ah, 3Eh
        int     21h
        mov     al, [exit_status]
        clc
        ret
.bad:   mov     bx, [reply_handle]
        mov     ah, 3Eh
        int     21h
        stc
        ret

erase_reply:
        mov     ah, 41h
        mov     dx, path_rpy
        int     21h
        ret

; ---- The emulator's drive cache -----------------------------------------

; Runs Z:\RESCAN.COM for the current drive, and again on the drive of
; GTPATH when that is another one. Nothing happens where there is no such
; program.
rescan_drives:
        call    rescan
        mov     si, name_gtpath
        call    find_env
        jc      .done
        push    ds
        mov     ds, dx
        mov     al, [si]
        mov     ah, [si+1]
        pop     ds
        cmp     ah, ':'
        jne     .done
        and     al, 0DFh                ; upper case
        cmp     al, 'A'
        jb      .done
        cmp     al, 'Z'
        ja      .done
        cmp     al, [current_drive]
        je      .done
        mov     dl, al
        sub     dl, 'A'
        mov     ah, 0Eh                 ; that drive current for a moment
        int     21h
        call    rescan
        mov     dl, [current_drive]
        sub     dl, 'A'
        mov     ah, 0Eh
        int     21h
.done:  ret

; Runs Z:\RESCAN.COM with its standard output on NUL.
rescan:
        mov     ah, 45h                 ; a copy of standard output
        mov     bx, 1
        int     21h
        jc      .done
        mov     [saved_output], ax
        mov     ax, 3D01h
        mov     dx, path_nul
        int     21h
        jc      .drop_copy
        mov     bx, ax
        push    bx
        mov     cx, 1
        mov     ah, 46h                 ; standard output onto NUL
        int     21h
        pop     bx
        mov     ah, 3Eh
        int     21h
        mov     [exec_tail + 2], cs
        mov     [exec_fcb1 + 2], cs
        mov     [exec_fcb2 + 2], cs
        mov     [saved_sp], sp
        mov     ax, 4B00h
        mov     dx, path_rescan
        mov     bx, exec_block
        int     21h
        cli
        mov     ax, cs                  ; early DOS versions lose every register
        mov     ss, ax
        mov     sp, [cs:saved_sp]
        sti
        mov     ds, ax
        mov     es, ax
        mov     bx, [saved_output]
        mov     cx, 1
        mov     ah, 46h                 ; standard output back
        int     21h
.drop_copy:
        mov     bx, [saved_output]
        mov     ah, 3Eh
        int     21h
.done:  ret

print_line:
        mov     si, dx
        xor     cx, cx
.len:   cmp     byte [si], 0
        je      .write
        inc     si
        inc     cx
        jmp     .len
.write: mov     bx, 1
        mov     ah, 40h
        int     21h
        ret

; ---- Data ---------------------------------------------------------------

txt_head        db      "BAGHAUL REQUEST 1", 13, 10, 0
txt_drive       db      "DRIVE ", 0
txt_gtpath      db      "GTPATH ", 0
txt_comspec     db      "COMSPEC ", 0
txt_tail        db      "TAIL ", 0
txt_req         db      ".REQ", 0
txt_rpy         db      ".RPY", 0
txt_status      db      "STATUS ", 0
name_gtpath     db      "GTPATH=", 0
name_comspec    db      "COMSPEC=", 0
name_wait       db      "BAGHAULWAIT=", 0
path_nul        db      "NUL", 0
path_rescan     db      "Z:\RESCAN.COM", 0
msg_no_folder   db      "BAGHAUL: cannot write the request in C:\BAGHAUL\", 13, 10, 0
msg_give_up     db      "BAGHAUL: no answer from the host side (baghaul-bridge); nothing was routed.", 13, 10, 0
msg_bad_reply   db      "BAGHAUL: the host side's reply cannot be read.", 13, 10, 0
exec_cmd_tail   db      0, 13
exec_fcb        times 16 db 0
exec_block      dw      0
exec_tail       dw      exec_cmd_tail, 0
exec_fcb1       dw      exec_fcb, 0
exec_fcb2       dw      exec_fcb, 0
taken           db      0
path_base       db      "C:\BAGHAUL\", 0
                times 16 db 0           ; DOS appends the unique name here

program_end:

; Uninitialised storage, past the end of the file.
BUFFER_SIZE     equ     512
absolute program_end
path_req        resb    32
path_rpy        resb    32
current_drive   resb    1
exit_status     resb    1
ticks_left      resw    1
reply_handle    resw    1
buffer_len      resw    1
saved_output    resw    1
saved_sp        resw    1
request_len     resw    1
request         resb    768
buffer          resb    BUFFER_SIZE
                resb    512             ; the stack
stack_top:
image_end:
